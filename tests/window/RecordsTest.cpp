// The window's side of keeping examinations, on a real SQLite file in a temporary folder: the
// examinee shown and chosen as stored, whatever the text; databases the program cannot use
// leave the device working and the file untouched; a save that fails is kept and tried again;
// closing with unsaved results asks first; the history opens, assigns and deletes; the CSV
// export writes a private file.

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>

#include <sys/stat.h>
#include <unistd.h>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/HistoryModel.h"
#include "records/Schema.h"
#include "records/StoreThread.h"
#include "report/CsvExport.h"
#include "session/CsvExportJob.h"
#include "window/Controls.h"
#include "window/EraseExamineeDialog.h"
#include "window/ExamineeDataDialog.h"
#include "window/ExamineeDialog.h"
#include "window/HistoryDialog.h"
#include "window/RetentionList.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

// Upper limit in milliseconds for Eventually(). It is spent in full only when the awaited
// condition does not come true.
constexpr int kPatienceMs = 15000;

// Pointer and length are given together, so zero bytes inside the frame do not cut it short.
// QByteArray copies them, which lets the result outlive the local buffer.
QByteArray Wire(const protocol::Reply& reply) {
    const protocol::WireBytes bytes = protocol::EncodeReply(reply);
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}
link::FrameBytes Frame(const protocol::Reply& reply) {
    return protocol::EncodeReply(reply);
}

// The one result used by all these tests, with times in hundredths of a second: 35 is shown as
// "0.35" and 21 as "0.21", while a count such as 27 is shown as it is. The expected texts below
// depend on these numbers.
const protocol::SummaryResults kSummary{35, 21, 62, 27, 3, 4, 2, 1, 3};

// Another program's connection to the same file.
class Database {
public:
    // path_ is made from dir_, which works because dir_ is declared before it and is therefore
    // built first.
    Database() : path_(dir_.filePath(QStringLiteral("tarvolin.db"))) {}
    const QString& Path() const { return path_; }
    const QString Folder() const { return dir_.path(); }
    records::ExaminationStore& Store() {
        // Opened on first use and again on the first use after Close(), so a test can fill the
        // file, let go of it, and read it later through a new connection.
        if (!store_)
            store_ = records::OpenStore(path_).value();
        return *store_;
    }
    // Lets go of the file before a test damages it, locks it or writes over it. Does nothing when
    // Store() has not been called yet.
    void Close() { store_.reset(); }
    // Gives an id to an examinee without one, stamps the change, and returns the record as read
    // back, so tests compare with what the store holds. A failure ends the run with qFatal because
    // QVERIFY's bare return does not compile in a function that returns a value.
    records::Examinee Add(records::Examinee e) {
        if (e.id.isEmpty())
            e.id = records::NewRecordId();
        e.changed = records::Moment::now();
        if (!Store().saveExaminee(e))
            qFatal("examinee not saved");
        return Store().examineeById(e.id).value();
    }
    // An empty examineeId makes an examination filed under nobody. The record is returned as it
    // was built, not read back, so its id and finishing time can be used to find it in the window.
    records::Examination AddExamination(const QString& examineeId, int minutesAgo,
                                        records::Attribution attribution = {}) {
        records::Examination x;
        x.attribution = attribution;
        x.id = records::NewRecordId();
        x.examineeId = examineeId;
        x.station = QStringLiteral("Stanowisko 1");
        x.program = 1;
        x.layout = 1;
        // The age decides the order in the history and whether a record is due for removal. For
        // 4320 minutes, 259200 seconds are taken off the present time, which is three days.
        x.finished = records::Moment::fromDateTime(
            QDateTime::currentDateTime().addSecs(-60 * qint64(minutesAgo)));
        x.started = x.finished;
        // The summary is stored twice over, as decoded values and as the bytes of the reply; both
        // come from kSummary and so agree.
        x.summary = records::ExaminationSummary{kSummary, Wire(kSummary)};
        if (!Store().saveExamination(x))
            qFatal("examination not saved");
        return x;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<records::ExaminationStore> store_;
};

bool Eventually(const std::function<bool()>& condition) {
    // Runs the event loop while it checks, which is what lets answers from the store and window
    // events arrive. The condition is called an unknown number of times, so it must only look and
    // not act.
    return QTest::qWaitFor(condition, kPatienceMs);
}

// A box or dialog of the program's, over the main window or over one of its own windows (the
// history).
template <class T>
T* Open(TForm1&, const char* name) {
    // Looks through all top-level windows and what is inside them. The window itself is tested
    // separately because findChildren() does not include the object it is called on. Hidden ones
    // are passed over, so an answered dialog of the same name is not taken for the new one. Null
    // when none appears in time.
    T* found = nullptr;
    (void)Eventually([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* self = qobject_cast<T*>(top);
            if (self && self->objectName() == QLatin1String(name) && self->isVisible())
                found = self;
            for (T* w : top->findChildren<T*>(QString::fromLatin1(name))) {
                if (w->isVisible())
                    found = w;
            }
        }
        return found != nullptr;
    });
    return found;
}

// Every file of a folder with its bytes.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    // Two snapshots are equal only when names and bytes both are, so a journal left beside the
    // database counts as a change just as an altered byte does. Hidden files are included;
    // subfolders are not.
    std::map<QString, QByteArray> entries;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(info.filePath());
        entries[info.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "unread";
    }
    return entries;
}

// The id stays empty; Database::Add() fills it in.
records::Examinee Person(const QString& code, const QString& surname = {}) {
    records::Examinee e;
    e.code = code;
    e.surname = surname;
    return e;
}

// A kind not named by a condition falls through to the last line, and "U+0000" gets its text that
// way. The "10 kB" text is 10240 characters, each of which takes two bytes in UTF-8.
QString Hostile(const QString& kind) {
    if (kind == QLatin1String("quotes"))
        return QStringLiteral("O'Brien \"Junior\" `x` \\ ; --");
    if (kind == QLatin1String("sql"))
        return QStringLiteral("'); DROP TABLE examinee; --");
    if (kind == QLatin1String("markup"))
        return QStringLiteral("<b>Nowak</b> &amp; <img src=x>");
    if (kind == QLatin1String("10 kB"))
        return QString(10240, QChar(u'ż'));
    if (kind == QLatin1String("right-to-left"))
        return QString::fromUtf8("שלום עולם \u202Eabc");
    if (kind == QLatin1String("emoji"))
        return QString::fromUtf8("Zoë 👩‍🔬🧪");
    return QStringLiteral("przed") + QChar(0) + QStringLiteral("po");  // U+0000
}

}  // namespace

// Each test makes its own Database and then its own WindowFixture. The order matters: locals are
// destroyed in reverse, so the window is gone before the folder with its database is removed.
class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void hostileExamineeTextsShowAsStored_data() {
        QTest::addColumn<QString>("kind");
        // The kind is both the row's name and its data. "U+0000" names the character instead of
        // containing it, since a real null would end the C string.
        for (const char* kind :
             {"quotes", "sql", "markup", "10 kB", "right-to-left", "emoji", "U+0000"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void hostileExamineeTextsShowAsStored() {
        QFETCH(QString, kind);
        const QString text = Hostile(kind);
        Database db;
        records::Examinee e;
        e.code = QStringLiteral("K") + text;
        e.surname = text;
        e.givenNames = text;
        e.notes = text;
        e.changedStation = QStringLiteral("Pracownia 2");
        // From here on `e` is the record as the store gave it back, so every comparison below is
        // with stored text and not with the text that was put in.
        e = db.Add(e);
        db.AddExamination(e.id, 5);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        // Opening is finished later than showing, and the steps that follow need an open store, so
        // the tests wait for it before they touch the form.
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));

        // The group: whole where it fits, cut with "…" where it does not, never markup, and
        // the whole text for a screen reader.
        form.SetExaminee(e);
        const QString name = e.surname + QLatin1Char(' ') + e.givenNames;
        QCOMPARE(form.LabelBadanyKod->accessibleDescription(), e.code);
        QCOMPARE(form.LabelBadanyNazwisko->accessibleDescription(), name);
        QCOMPARE(form.LabelBadanyKod->textFormat(), Qt::PlainText);
        for (TLabel* label : {form.LabelBadanyKod, form.LabelBadanyNazwisko}) {
            const QString full = label->accessibleDescription();
            // The label's own font decides what fits: when the whole text is no wider than the
            // label it must be shown whole, otherwise an ellipsis must be in it. The accessible
            // description holds the full text in both cases.
            if (label->fontMetrics().horizontalAdvance(full) <= label->width())
                QCOMPARE(label->text(), full);
            else
                QVERIFY(label->text().contains(QChar(0x2026)));  // placed by the text's direction
        }

        // The dialog, to edit: every field as stored.
        form.EdytujBadanegoClick();
        auto* edit = Open<ExamineeDialog>(form, "ExamineeDialog");
        QVERIFY(edit);
        QCOMPARE(edit->EditKod->text(), e.code);
        QCOMPARE(edit->EditNazwisko->text(), e.surname);
        QCOMPARE(edit->EditImiona->text(), e.givenNames);
        QCOMPARE(edit->EditUwagi->toPlainText(), e.notes);
        // Whose change it is, for stations sharing the record.
        QVERIFY(edit->LabelZmiana->isVisible());
        QCOMPARE(edit->LabelZmiana->text(),
                 e.changed.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
                     QStringLiteral(", Pracownia 2"));
        // Saved again unchanged, it stays as it was.
        QPointer<ExamineeDialog> editing(edit);
        // The dialog may be deleted as it closes. The QPointer turns null then, so the wait below
        // does not ask a destroyed object whether it is visible.
        QTest::mouseClick(edit->ButtonOk, Qt::LeftButton);
        QVERIFY(Eventually([&] { return !editing || !editing->isVisible(); }));
        // Read through the test's own connection, so this checks the file and not what the window
        // remembers.
        QCOMPARE(db.Store().examineeById(e.id).value().surname, e.surname);
        QCOMPARE(db.Store().examineeById(e.id).value().notes, e.notes);

        // The search lists it as stored.
        form.WybierzBadanegoClick();
        auto* choose = Open<ExamineeDialog>(form, "ExamineeDialog");
        // Editing and choosing use the same class and object name, so the mode tells which of them
        // was found.
        QVERIFY(choose && choose->mode() == ExamineeDialog::Mode::Choose);
        QVERIFY(Eventually([&] { return choose->ListaBadanych->count() == 1; }));
        QCOMPARE(choose->ListaBadanych->item(0)->text(), ExamineeText(e));
        choose->reject();

        // The history shows it as stored.
        form.HistoriaClick();
        auto* history = qobject_cast<HistoryDialog*>(form.History());
        QVERIFY(history);
        // The model fills after the window is open. Until then row 0 does not exist and its data
        // reads as an empty string, so asking early is harmless and the wait goes on.
        QVERIFY(Eventually([&] {
            return history->model().index(0, records::HistoryModel::Code).data().toString() ==
                   e.code;
        }));
        QCOMPARE(history->model().index(0, records::HistoryModel::Name).data().toString(), name);
    }

    void examineeIsCreatedAndADuplicateCodeIsRefused() {
        Database db;
        db.Add(Person(QStringLiteral("12/2026")));
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        QVERIFY(form.ActionNowyBadany->isEnabled());
        QVERIFY(!form.ActionEdytujBadanego->isEnabled());  // nobody to edit yet

        form.ActionNowyBadany->trigger();
        auto* dialog = Open<ExamineeDialog>(form, "ExamineeDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->mode(), ExamineeDialog::Mode::Create);
        dialog->EditKod->insert(QStringLiteral("12/2026"));
        dialog->EditNazwisko->insert(QStringLiteral("Wiśniewska"));
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        // A taken code is known only to the store, so this message has to be waited for. The wrong
        // date further down is refused by the dialog itself, and its message is read straight
        // after the click.
        QVERIFY(Eventually([&] { return dialog->LabelKomunikat->isVisible(); }));
        QVERIFY(dialog->LabelKomunikat->text().contains(QStringLiteral("już istnieje")));
        QVERIFY(dialog->isVisible());
        QVERIFY(!form.CurrentExaminee());

        // The code is free now, which leaves the date as the only thing to refuse: February 1990
        // had 28 days.
        dialog->EditKod->setText(QStringLiteral("13/2026"));
        dialog->EditDataUrodzenia->setText(QStringLiteral("1990-02-30"));
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        QVERIFY(dialog->LabelKomunikat->text().contains(QStringLiteral("data urodzenia")));
        dialog->EditDataUrodzenia->setText(QStringLiteral("1990-02-28"));
        dialog->ComboPlec->setCurrentIndex(1);
        QTest::mouseClick(dialog->ButtonOk, Qt::LeftButton);
        // A successful save also makes the new person the current examinee, so the form having one
        // is the sign that the dialog is done.
        QVERIFY(Eventually([&] { return form.CurrentExaminee().has_value(); }));
        const records::Examinee e = *form.CurrentExaminee();
        QCOMPARE(db.Store().examineeById(e.id).value().code, QStringLiteral("13/2026"));
        QCOMPARE(e.birthDate, QDate(1990, 2, 28));
        QCOMPARE(e.sex, records::Sex::Female);
        QCOMPARE(form.LabelBadanyKod->text(), QStringLiteral("13/2026"));
        QCOMPARE(form.LabelBadanyNazwisko->text(), QStringLiteral("Wiśniewska"));
        QVERIFY(form.ActionEdytujBadanego->isEnabled());

        form.ActionBezBadanego->trigger();
        QVERIFY(!form.CurrentExaminee());
        QCOMPARE(form.LabelBadanyKod->text(), QStringLiteral("Nie wybrano"));
    }

    // The chosen examinee edited through the station's store by anything but the group (the
    // history's dialogs, the outbox): the group shows her as she is now; an edit of someone
    // else leaves it.
    void theGroupFollowsEditsOfTheChosenExaminee() {
        Database db;
        records::Examinee anna;
        anna.code = QStringLiteral("A-1");
        anna.surname = QStringLiteral("Nowak");
        anna.givenNames = QStringLiteral("Anna");
        anna = db.Add(anna);
        records::Examinee jan;
        jan.code = QStringLiteral("J-1");
        jan.surname = QStringLiteral("Lis");
        jan = db.Add(jan);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.SetExaminee(anna);
        // Saves through the window's own store, since those are the edits the group follows.
        // `saved` stays empty until the answer comes, which tells "no answer yet" from "refused".
        // The job takes its own copy of the record, while the answer writes to a local that the
        // wait keeps alive.
        auto save = [&](records::Examinee e) {
            e.changed = records::Moment::now();
            std::optional<bool> saved;
            form.storeSession()->store()->call<void>(
                &form, [e](records::ExaminationStore& s) { return s.saveExaminee(e); },
                [&](const records::Result<void>& r) { saved = r.ok(); });
            return Eventually([&] { return saved.has_value(); }) && *saved;
        };

        jan.surname = QStringLiteral("Lis-Zmieniony");
        // Someone else's edit goes first. If the group took it up, the current examinee would be
        // Jan, and the id compared at the end would not be Anna's.
        QVERIFY(save(jan));
        anna.surname = QStringLiteral("Nowak-Wiśniewska");
        QVERIFY(save(anna));
        QVERIFY(Eventually(
            [&] { return form.CurrentExaminee()->surname == QStringLiteral("Nowak-Wiśniewska"); }));
        QCOMPARE(form.LabelBadanyNazwisko->accessibleDescription(),
                 QStringLiteral("Nowak-Wiśniewska Anna"));
        QCOMPARE(form.CurrentExaminee()->id, anna.id);
    }

    void searchAnswersAsTheExaminerTypes() {
        Database db;
        db.Add(Person(QStringLiteral("A-1"), QStringLiteral("Kowalski")));
        db.Add(Person(QStringLiteral("A-2"), QStringLiteral("Kowalczyk")));
        db.Add(Person(QStringLiteral("B-1"), QStringLiteral("Nowak")));
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        QTest::mouseClick(form.ButtonBadanyWybierz, Qt::LeftButton);
        auto* dialog = Open<ExamineeDialog>(form, "ExamineeDialog");
        QVERIFY(dialog);
        // With nothing typed yet, everyone is listed.
        QVERIFY(Eventually([&] { return dialog->ListaBadanych->count() == 3; }));
        // The lower-case text finds both "Kowalski" and "Kowalczyk", so case does not matter. The
        // next insert goes on at the cursor and makes "kowalcz", which leaves only "Kowalczyk".
        dialog->EditSzukaj->insert(QStringLiteral("kowal"));
        QVERIFY(Eventually([&] { return dialog->ListaBadanych->count() == 2; }));
        dialog->EditSzukaj->insert(QStringLiteral("cz"));
        QVERIFY(Eventually([&] { return dialog->ListaBadanych->count() == 1; }));
        // No row is picked first: Enter in the list has to take the one match that is left.
        QTest::keyClick(dialog->ListaBadanych, Qt::Key_Return);
        QVERIFY(Eventually([&] { return form.CurrentExaminee().has_value(); }));
        QCOMPARE(form.CurrentExaminee()->code, QStringLiteral("A-2"));
    }

    // A database the program cannot use: one box, the device's replies still shown, the
    // result kept as unsaved, and the file exactly as it was.
    void unusableDatabaseLeavesTheWorkflowAndTheFile_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("corrupt") << "corrupt";
        QTest::newRow("newer schema") << "newer";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("locked") << "locked";
    }
    void unusableDatabaseLeavesTheWorkflowAndTheFile() {
        QFETCH(QString, what);
        Database db;
        // One stored examination, so the locked case can count two at the end: this one and the
        // one kept while the file was held.
        db.AddExamination({}, 1);
        db.Close();
        std::unique_ptr<QProcess> holder;
        bool asNobody = false;
        if (what == QLatin1String("corrupt")) {
            QFile file(db.Path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The first 4096 bytes stay, and SQLite's header is among them, so the file still
            // begins like a database and keeps its size. Only what comes after is damaged.
            file.seek(4096);
            file.write(QByteArray(file.size() - 4096, char(0xA5)));
        } else if (what == QLatin1String("newer")) {
            {
                // The inner block is needed: the database handle and the query must be gone before
                // removeDatabase(), or Qt warns that the connection is still in use.
                QSqlDatabase raw =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
                raw.setDatabaseName(db.Path());
                QVERIFY(raw.open());
                QSqlQuery q(raw);
                QVERIFY(q.exec(QStringLiteral("UPDATE schema_version SET version = %1")
                                   .arg(records::kSchemaVersion + 1)));
                raw.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        } else if (what == QLatin1String("read-only")) {
            // The folder is closed to writing as well as the file, because SQLite creates its
            // journal beside the database.
            QVERIFY(::chmod(QFile::encodeName(db.Path()).constData(), 0444) == 0);
            QVERIFY(::chmod(QFile::encodeName(db.Folder()).constData(), 0555) == 0);
            // Root writes anything: the window's store runs as another user here.
            asNobody = ::geteuid() == 0;
        } else {
            holder = std::make_unique<QProcess>();
            holder->start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("hold"), db.Path()});
            // The helper prints "held" once it has the lock. Without waiting for that line the
            // window could reach the database first and open it normally.
            QVERIFY(holder->waitForReadyRead(30000));
            QCOMPARE(holder->readLine().trimmed(), QByteArray("held"));
        }
        // Taken after the file was prepared and before the window exists, so any difference found
        // later comes from the window.
        const auto before = Snapshot(db.Folder());

        WindowFixture fx;
        fx.UseDatabase(db.Path());
        if (asNobody)
            QVERIFY(::seteuid(65534) == 0);
        TForm1& form = fx.Shown();
        // The outcome is kept and checked only after the user has been changed back. A QVERIFY
        // that failed here would return at once and leave the later tests running as the wrong
        // user.
        const bool boxed = Eventually(
            [&] { return form.StoreProblemBox() && form.StoreProblemBox()->isVisible(); });
        if (asNobody) {
            QVERIFY(::seteuid(0) == 0);
            // Nobody could not see the ports either; the examiner picks the device's.
            QVERIFY(form.Seriall->OpenPort("COM1", false));
        }
        QVERIFY(boxed);
        QVERIFY(!form.storeSession()->isOpen());
        QVERIFY(form.StoreProblemBox()->text().contains(QStringLiteral("Urządzenie działa dalej")));
        QVERIFY(form.StoreProblemBox()->windowModality() == Qt::NonModal);

        // The reply of an examination is shown as ever and kept as unsaved; no second box.
        form.StoreProblemBox()->hide();
        form.ButtonStartClick();
        // The reply is handed to the form directly, as decoded values and as a frame, so no device
        // is needed to finish an examination.
        form.ReplyAccepted(kSummary, Frame(kSummary));
        QCOMPARE(form.LabelSrednia->text(), QStringLiteral("0.35"));
        QVERIFY(!form.Timer1->isActive());
        QVERIFY(Eventually([&] { return form.Recorder()->Unsaved() == 1; }));
        // The count can already be 1 while a try is still going on. The recorder has to be idle
        // before the checks below, or the end of that try could still change what they see.
        QVERIFY(Eventually([&] { return !form.Recorder()->Busy(); }));
        QVERIFY(form.LabelNiezapisane->isVisible());
        QCOMPARE(form.LabelNiezapisane->text(), QStringLiteral("NIEZAPISANE: 1"));
        // That something does not appear cannot be waited for as a condition, so a second box gets
        // a short time to show up before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!form.StoreProblemBox()->isVisible());
        QVERIFY(Snapshot(db.Folder()) == before);

        if (holder) {
            // Once the other program lets go, the retry saves it.
            holder->closeWriteChannel();
            QVERIFY(holder->waitForFinished(30000));
            form.Recorder()->RetryNow();
            QVERIFY(Eventually([&] { return form.Recorder()->Unsaved() == 0; }));
            // The store could not be opened at the start, so the retry had to open it as well as
            // save the result.
            QVERIFY(form.storeSession()->isOpen());
            QVERIFY(form.LabelNiezapisane->isHidden());
            QCOMPARE(db.Store().countHistory({}).value(), 2);
        }
        // The window goes before the permissions are given back. The folder then needs them,
        // because QTemporaryDir cannot delete files from a folder that is closed to writing.
        fx.Destroy();
        ::chmod(QFile::encodeName(db.Folder()).constData(), 0700);
    }

    // A save that fails (the database is held by another program for longer than the wait)
    // shows its box, is kept, and is saved by a later try.
    void aFailedSaveIsKeptAndTriedAgain() {
        Database db;
        db.Close();
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        // The store is open before the lock is taken, unlike in the "locked" case above: here it
        // is the save that fails and not the opening.
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        QProcess holder;
        holder.start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("hold"), db.Path()});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        form.ButtonStartClick();
        form.ReplyAccepted(kSummary, Frame(kSummary));
        QVERIFY(Eventually(
            [&] { return form.StoreProblemBox() && form.StoreProblemBox()->isVisible(); }));
        QVERIFY(form.StoreProblemBox()->text().contains(QStringLiteral("zajęta")));
        // Kept in the recorder although the box is up; telling the examiner does not drop the
        // result.
        QCOMPARE(form.Recorder()->Unsaved(), 1);

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        // The next examination's save takes the kept one along.
        form.NOWYClick();
        form.ButtonStartClick();
        form.ReplyAccepted(kSummary, Frame(kSummary));
        QVERIFY(Eventually([&] { return form.Recorder()->Unsaved() == 0; }));
        // Both examinations arrived, one each: a count of 3 would mean the kept one was saved
        // twice, 1 that it was lost.
        QCOMPARE(db.Store().countHistory({}).value(), 2);
    }

    // Closing with results the database has not taken: one more try, then a question; "Nie
    // zamykaj" keeps the window, "Zamknij bez zapisu" closes it.
    void closingWithUnsavedResultsAsksFirst() {
        Database db;
        db.Close();
        QFile file(db.Path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Plain text is no SQLite file, so the store cannot be opened and the try made on closing
        // fails as well. That makes the question certain to come.
        file.write("to nie jest baza danych");
        file.close();
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.StoreProblemBox() != nullptr; }));
        form.StoreProblemBox()->hide();
        form.ButtonStartClick();
        form.ReplyAccepted(kSummary, Frame(kSummary));
        QVERIFY(Eventually([&] { return form.Recorder()->Unsaved() == 1; }));

        // close() returns false because the window refuses the event while the question is open;
        // the question is answered later, outside this call.
        QVERIFY(!form.close());
        auto* question = Open<QMessageBox>(form, "UnsavedOnClose");
        QVERIFY(question);
        QVERIFY(form.isVisible());
        QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("ButtonNieZamykaj")),
                          Qt::LeftButton);
        QVERIFY(form.isVisible());
        // Staying must not cost the result: it is still counted, and so the second attempt to
        // close asks again.
        QCOMPARE(form.Recorder()->Unsaved(), 1);

        form.close();
        question = Open<QMessageBox>(form, "UnsavedOnClose");
        QVERIFY(question);
        QTest::mouseClick(
            question->findChild<QPushButton*>(QStringLiteral("ButtonZamknijBezZapisu")),
            Qt::LeftButton);
        QVERIFY(Eventually([&] { return !form.isVisible(); }));
    }

    // From the history: the newest first, a flagged record marked, one opened into the views
    // without touching the device's state, assigned, taken from its examinee, and deleted.
    // "Usuń badanego…" names the current examinee and counts their examinations; erasing
    // keeps those without personal data unless asked otherwise, and the window then shows no
    // examinee. From the retention list, the one picked goes the same way.
    void erasingTheCurrentExamineeLeavesTheWindowWithNone() {
        Database db;
        records::Examinee anna;
        anna.code = QStringLiteral("A-1");
        anna.surname = QStringLiteral("Nowak");
        anna.givenNames = QStringLiteral("Anna");
        anna.sex = records::Sex::Female;
        anna = db.Add(anna);
        db.AddExamination(anna.id, 10);
        db.AddExamination(anna.id, 5);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.SetExaminee(anna);
        QVERIFY(form.eraseExamineeAction->isEnabled());
        form.eraseExamineeAction->trigger();
        auto* dialog = Open<EraseExamineeDialog>(form, "EraseExamineeDialog");
        QVERIFY(dialog);
        // The number is asked from the store after the dialog opens, so it is waited for before
        // the texts that contain it are compared.
        QVERIFY(Eventually([&] { return dialog->examinations() == 2; }));
        QCOMPARE(dialog->examineeLabel->text(), QStringLiteral("A-1  Nowak Anna"));
        QVERIFY(dialog->countLabel->text().endsWith(QStringLiteral(": 2")));
        QVERIFY(dialog->keepButton->isChecked());
        QVERIFY(dialog->deleteButton->text().contains(QStringLiteral("(2)")));
        QVERIFY(dialog->closeButton->isDefault());  // Enter erases no one
        QVERIFY(dialog->eraseButton->isEnabled());

        QTest::mouseClick(dialog->eraseButton, Qt::LeftButton);
        // The form follows the erasure by itself. Nothing here clears the current examinee.
        QVERIFY(Eventually([&] { return !form.CurrentExaminee().has_value(); }));
        QCOMPARE(form.LabelBadanyKod->text(), QStringLiteral("Nie wybrano"));
        QVERIFY(dialog->messageLabel->text().contains(QStringLiteral("usunięty")));
        QVERIFY(!dialog->eraseButton->isEnabled());
        QCOMPARE(db.Store().examineeById(anna.id).error().kind,
                 records::StoreError::Kind::NotFound);
        // The choice to keep was left as it was, so both examinations are still there and now
        // belong to no one.
        QCOMPARE(db.Store().countHistory({.unassignedOnly = true}).value(), 2);
        dialog->reject();
    }

    void theRetentionListLeadsToTheSameErasure() {
        Database db;
        records::Examinee jan = db.Add(Person(QStringLiteral("J-1"), QStringLiteral("Lis")));
        records::Examinee ewa = db.Add(Person(QStringLiteral("E-1"), QStringLiteral("Bór")));
        // 1098 days, slightly more than any three calendar years, and so well past the two years
        // set below.
        constexpr int kThreeYears = 3 * 366 * 24 * 60;  // minutes
        db.AddExamination(jan.id, kThreeYears);
        db.AddExamination(ewa.id, 60);
        db.AddExamination(QString(), kThreeYears);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.eraseExamineeAction->trigger();
        auto* dialog = Open<EraseExamineeDialog>(form, "EraseExamineeDialog");
        QVERIFY(dialog);
        RetentionList* list = dialog->retentionList;
        QCOMPARE(dialog->examineeLabel->text(), QStringLiteral("Nie wybrano badanego."));
        QVERIFY(!dialog->eraseButton->isEnabled());
        // Unset at first: nobody is due; two years set here are the database's.
        QVERIFY(Eventually([&] { return list->yearsBox->isEnabled(); }));
        // No years set is not the same as zero: the value is empty, and the list stays empty even
        // though Jan's examination is old.
        QCOMPARE(list->years(), std::nullopt);
        QCOMPARE(list->examineeTable->rowCount(), 0);
        list->yearsBox->setValue(2);
        QTest::mouseClick(list->saveYearsButton, Qt::LeftButton);
        // Of the three examinations only Jan's makes a row. Ewa's is an hour old, and the third is
        // old enough but has no examinee to list.
        QVERIFY(Eventually([&] { return list->examineeTable->rowCount() == 1; }));
        QCOMPARE(db.Store().retentionYears().value(), std::optional<int>(2));
        QCOMPARE(list->examineeTable->item(0, 0)->text(), QStringLiteral("J-1"));
        QCOMPARE(list->examineeTable->item(0, 3)->text(), QStringLiteral("1"));

        list->examineeTable->selectRow(0);
        // This button only hands the picked person to the dialog around the list; the dialog's own
        // button below does the erasing. The count is waited for in between, as it shows that the
        // dialog has taken Jan over.
        QTest::mouseClick(list->eraseButton, Qt::LeftButton);
        QVERIFY(Eventually([&] { return dialog->examinations() == 1; }));
        QCOMPARE(dialog->examineeLabel->text(), QStringLiteral("J-1  Lis"));
        // Chosen instead of the default of keeping, so Jan's examination goes with him and the
        // total drops from three to two.
        dialog->deleteButton->setChecked(true);
        QTest::mouseClick(dialog->eraseButton, Qt::LeftButton);
        QVERIFY(Eventually([&] { return list->examineeTable->rowCount() == 0; }));
        QCOMPARE(db.Store().countHistory({}).value(), 2);  // Ewa's and the unassigned one
        QCOMPARE(db.Store().examineeById(jan.id).error().kind, records::StoreError::Kind::NotFound);
        dialog->reject();
    }

    // "Dane badanego…" lists those kept longer than the laboratory's years too, and its
    // "Usuń…" opens the erasure for the one picked.
    void theExamineeDataDialogListsThoseDueAndLeadsToTheErasure() {
        Database db;
        records::Examinee jan = db.Add(Person(QStringLiteral("J-1"), QStringLiteral("Lis")));
        db.Add(Person(QStringLiteral("E-1"), QStringLiteral("Bór")));
        constexpr int kThreeYears = 3 * 366 * 24 * 60;  // minutes
        db.AddExamination(jan.id, kThreeYears);
        // Stored before the window starts, so the list has to take the years from the database and
        // fill without anyone pressing its save button.
        QVERIFY(db.Store().setRetentionYears(2));
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.examineeDataAction->trigger();
        auto* data = Open<ExamineeDataDialog>(form, "ExamineeDataDialog");
        QVERIFY(data);
        RetentionList* list = data->retentionList;
        QVERIFY(Eventually([&] { return list->examineeTable->rowCount() == 1; }));
        QCOMPARE(list->years(), std::optional<int>(2));
        QCOMPARE(list->examineeTable->item(0, 0)->text(), QStringLiteral("J-1"));

        list->examineeTable->selectRow(0);
        // In this dialog the same list button opens the erasure as a separate dialog, while this
        // one stays open behind it.
        QTest::mouseClick(list->eraseButton, Qt::LeftButton);
        auto* erasure = Open<EraseExamineeDialog>(form, "EraseExamineeDialog");
        QVERIFY(erasure);
        QVERIFY(Eventually([&] { return erasure->examinations() == 1; }));
        QCOMPARE(erasure->examineeLabel->text(), QStringLiteral("J-1  Lis"));
        QTest::mouseClick(erasure->eraseButton, Qt::LeftButton);
        // The erasure happens in the other dialog, and the list here has to drop the row without
        // being asked to reload.
        QVERIFY(Eventually([&] { return list->examineeTable->rowCount() == 0; }));
        QCOMPARE(db.Store().examineeById(jan.id).error().kind, records::StoreError::Kind::NotFound);
        erasure->reject();
        data->reject();
    }

    void historyOpensAssignsAndDeletes() {
        Database db;
        const records::Examinee anna = db.Add(Person(QStringLiteral("H-1")));
        const records::Examinee jan = db.Add(Person(QStringLiteral("H-2")));
        const records::Examination older = db.AddExamination(anna.id, 60 * 24 * 3);
        // Filed under nobody and flagged, so this one record serves for the row marking, the
        // filter for unassigned ones and the later assignment.
        const records::Examination newer =
            db.AddExamination({}, 10, records::AttributionFlag::ArrivedAfterCancel);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ActionHistoria->trigger();
        auto* history = qobject_cast<HistoryDialog*>(form.History());
        QVERIFY(history && history->isVisible());
        // The newest row becomes the current one without a click, so the id says both that the
        // list is loaded and that its order is right.
        QVERIFY(Eventually([&] { return history->currentId() == newer.id; }));
        QVERIFY(history->Tabela->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!history->Tabela->model()->index(1, 0).data(Qt::BackgroundRole).isValid());
        const QAbstractItemModel& shown = *history->Tabela->model();
        QCOMPARE(shown.index(0, records::HistoryModel::Mean)
                         .data(Qt::TextAlignmentRole)
                         .value<Qt::Alignment>() &
                     Qt::AlignRight,
                 Qt::AlignRight);
        QCOMPARE(shown.headerData(records::HistoryModel::Mean, Qt::Horizontal).toString(),
                 QStringLiteral("Średni czas"));
        QCOMPARE(shown.headerData(records::HistoryModel::Mean, Qt::Horizontal, Qt::ToolTipRole)
                     .toString(),
                 QStringLiteral("Średni czas reakcji"));

        // Filtered by examinee, and by days.
        history->filterByExaminee(anna);
        QVERIFY(Eventually([&] { return history->currentId() == older.id; }));
        QCOMPARE(history->model().rowCount(), 1);
        // An empty examinee means "those without one" and not "no filter": only the unassigned
        // record is left. Anyone, set further down, is what lifts the filter.
        history->filterByExaminee(std::nullopt);
        QVERIFY(Eventually([&] { return history->currentId() == newer.id; }));
        QCOMPARE(history->model().rowCount(), 1);
        history->ComboBadany->setCurrentIndex(HistoryDialog::Anyone);
        // The day counts only while its box is ticked. With yesterday as the last day, the record
        // from ten minutes ago drops out and the one from three days ago stays; unticking brings
        // both back.
        history->DataDo->setDate(QDate::currentDate().addDays(-1));
        history->CheckDo->setChecked(true);
        QVERIFY(Eventually([&] { return history->currentId() == older.id; }));
        QCOMPARE(history->model().rowCount(), 1);
        history->CheckDo->setChecked(false);
        QVERIFY(Eventually([&] { return history->model().rowCount() == 2; }));

        // Opened with Enter: shown, marked, the device's state untouched, and the main window
        // in front of the history, which stays open.
        history->Tabela->setCurrentIndex(history->Tabela->model()->index(0, 0));
        QVERIFY(Eventually([&] { return history->currentId() == newer.id; }));
        history->activateWindow();
        // The history has to be the active window before Enter is pressed, so that the main window
        // being active afterwards is the result of opening the record.
        QVERIFY(Eventually([&] { return history->isActiveWindow(); }));
        QTest::keyClick(history->Tabela, Qt::Key_Return);
        QVERIFY(Eventually([&] { return form.shownExamination()->isArchival(); }));
        QVERIFY(Eventually([&] { return form.isActiveWindow(); }));
        QVERIFY(history->isVisible());
        QCOMPARE(form.LabelSrednia->text(), QStringLiteral("0.35"));
        QCOMPARE(form.LabelPOP2->text(), QStringLiteral("27"));
        QVERIFY(form.LabelArchiwum->text().contains(QStringLiteral("bez badanego")));
        QVERIFY(!form.BtnWYN->isEnabled());
        QVERIFY(!form.Timer1->isActive());

        // Assigned, then taken back.
        QTest::mouseClick(history->ButtonPrzypisz, Qt::LeftButton);
        auto* pick = Open<ExamineeDialog>(form, "ExamineeDialog");
        QVERIFY(pick);
        QVERIFY(Eventually([&] { return pick->ListaBadanych->count() == 2; }));
        // The second of two is Jan, "H-2"; the check below on the stored id would fail if the list
        // came in another order.
        pick->ListaBadanych->setCurrentRow(1);
        QTest::mouseClick(pick->ButtonOk, Qt::LeftButton);
        QVERIFY(Eventually(
            [&] { return db.Store().examination(newer.id).value().examineeId == jan.id; }));
        // The button becomes usable once the history has taken in the new owner, which is later
        // than the change in the database just seen.
        QVERIFY(Eventually([&] { return history->ButtonOdlacz->isEnabled(); }));
        QTest::mouseClick(history->ButtonOdlacz, Qt::LeftButton);
        auto* detach = Open<QMessageBox>(form, "UnassignQuestion");
        QVERIFY(detach);
        QTest::mouseClick(detach->findChild<QPushButton*>(QStringLiteral("ButtonTak")),
                          Qt::LeftButton);
        QVERIFY(Eventually(
            [&] { return db.Store().examination(newer.id).value().examineeId.isEmpty(); }));

        // Deleted after the question; "Nie usuwaj" first keeps it.
        QVERIFY(Eventually([&] { return history->currentId() == newer.id; }));
        QTest::mouseClick(history->ButtonUsun, Qt::LeftButton);
        auto* question = Open<QMessageBox>(form, "DeleteQuestion");
        QVERIFY(question);
        question->reject();
        // Time for a wrong deletion to reach the database. Checking at once would pass even if one
        // were on its way.
        QTest::qWait(100);
        QVERIFY(db.Store().examination(newer.id).ok());
        QTest::mouseClick(history->ButtonUsun, Qt::LeftButton);
        question = Open<QMessageBox>(form, "DeleteQuestion");
        QVERIFY(question);
        QTest::mouseClick(question->findChild<QPushButton*>(QStringLiteral("ButtonTak")),
                          Qt::LeftButton);
        QVERIFY(Eventually([&] { return !db.Store().examination(newer.id).ok(); }));
        QVERIFY(Eventually([&] { return history->model().rowCount() == 1; }));

        // The marker stays until the next device reply.
        QVERIFY(form.shownExamination()->isArchival());
        // A reply from the device takes the views back from the stored record, so the archive
        // marking goes with it.
        form.ReplyAccepted(kSummary, Frame(kSummary));
        QVERIFY(!form.shownExamination()->isArchival());

        // Closed, it is gone; the menu opens a new one.
        QTest::mouseClick(history->ButtonZamknij, Qt::LeftButton);
        // Once the form has no history any more, the old pointer must not be used. The next lines
        // ask the form for the new window.
        QVERIFY(Eventually([&] { return form.History() == nullptr; }));
        form.ActionHistoria->trigger();
        QVERIFY(form.History() && form.History()->isVisible());
    }

    // Nothing moves a person's data on one habitual Enter: detaching, deleting and moving an
    // examination to someone else ask first, name the examination (day, time, whose it is now),
    // and keep everything when the safe default is taken.
    void historyQuestionsNameTheExamination_data() {
        QTest::addColumn<QString>("action");  // odłącz, usuń, przypisz
        QTest::addColumn<bool>("assigned");   // filed under Anna first
        QTest::addColumn<QString>("answer");  // enter, yes; empty: no question expected
        QTest::addColumn<QString>("after");   // anna, jan, none, deleted
        // The last value is where the examination is filed afterwards. When it equals the starting
        // place, the row checks that nothing happened; the one row with an empty answer expects no
        // question, because nobody loses the examination.
        QTest::newRow("detach, Enter keeps") << "odłącz" << true << "enter"
                                             << "anna";
        QTest::newRow("detach, yes detaches") << "odłącz" << true << "yes"
                                              << "none";
        QTest::newRow("delete unassigned, Enter keeps") << "usuń" << false << "enter"
                                                        << "none";
        QTest::newRow("delete, Enter keeps") << "usuń" << true << "enter"
                                             << "anna";
        QTest::newRow("delete, yes deletes") << "usuń" << true << "yes"
                                             << "deleted";
        QTest::newRow("assign unassigned, no question") << "przypisz" << false << ""
                                                        << "jan";
        QTest::newRow("move, Enter keeps") << "przypisz" << true << "enter"
                                           << "anna";
        QTest::newRow("move, yes moves") << "przypisz" << true << "yes"
                                         << "jan";
    }
    void historyQuestionsNameTheExamination() {
        QFETCH(QString, action);
        QFETCH(bool, assigned);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        Database db;
        const records::Examinee anna =
            db.Add(Person(QStringLiteral("Q-1"), QStringLiteral("Anna")));
        const records::Examinee jan = db.Add(Person(QStringLiteral("Q-2"), QStringLiteral("Jan")));
        // Five minutes old against sixty for the other, so this one is the top row and the current
        // one when the history opens.
        const records::Examination x = db.AddExamination(assigned ? anna.id : QString(), 5);
        db.AddExamination(jan.id, 60);  // another row, so the wrong one could be taken
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ActionHistoria->trigger();
        auto* history = qobject_cast<HistoryDialog*>(form.History());
        QVERIFY(history);
        QVERIFY(Eventually([&] { return history->currentId() == x.id; }));
        const QString when = x.finished.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        const QString whoNow = assigned ? QStringLiteral("Q-1") : QStringLiteral("(bez badanego)");
        QCOMPARE(history->Tabela->currentIndex()
                     .siblingAtColumn(records::HistoryModel::Name)
                     .data()
                     .toString(),
                 assigned ? QStringLiteral("Anna") : QStringLiteral("(bez badanego)"));

        QString question;
        if (action == QStringLiteral("odłącz")) {
            QVERIFY(Eventually([&] { return history->ButtonOdlacz->isEnabled(); }));
            QTest::mouseClick(history->ButtonOdlacz, Qt::LeftButton);
            question = QStringLiteral("UnassignQuestion");
        } else if (action == QStringLiteral("usuń")) {
            QTest::mouseClick(history->ButtonUsun, Qt::LeftButton);
            question = QStringLiteral("DeleteQuestion");
        } else {
            QTest::mouseClick(history->ButtonPrzypisz, Qt::LeftButton);
            auto* pick = Open<ExamineeDialog>(form, "ExamineeDialog");
            QVERIFY(pick);
            QVERIFY(pick->introLabel->isVisible());
            QVERIFY2(pick->introLabel->text().contains(when) &&
                         pick->introLabel->text().contains(whoNow),
                     qPrintable(pick->introLabel->text()));
            QVERIFY(Eventually([&] { return pick->ListaBadanych->count() == 2; }));
            QCOMPARE(pick->ListaBadanych->currentRow(), -1);  // no one preselected
            // The order of the two people in the list is not assumed; the row is found by id.
            const int janRow = pick->found().at(0).id == jan.id ? 0 : 1;
            pick->ListaBadanych->setCurrentRow(janRow);
            QTest::mouseClick(pick->ButtonOk, Qt::LeftButton);
            question = QStringLiteral("MoveQuestion");
        }

        if (!answer.isEmpty()) {
            auto* box = Open<QMessageBox>(form, question.toLatin1().constData());
            QVERIFY(box);
            QCOMPARE(box->parentWidget(), history);
            QVERIFY2(box->text().contains(when) && box->text().contains(whoNow),
                     qPrintable(box->text()));
            if (action == QStringLiteral("przypisz"))
                QVERIFY(box->text().contains(QStringLiteral("Q-2")));
            QCOMPARE(box->defaultButton()->objectName(), QStringLiteral("ButtonNie"));
            // The question must be active before the key is sent, because focusWidget() belongs to
            // the active window. Enter then goes to whatever has the focus, as it would from a
            // real keyboard, so the default answer is really put to the test.
            QVERIFY(Eventually([&] { return box->isActiveWindow(); }));
            if (answer == QLatin1String("enter"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("ButtonTak")),
                                  Qt::LeftButton);
        }

        // Reads the present owner from the database. A record that cannot be read counts as
        // deleted, and any owner other than Anna counts as Jan, since there are only these two.
        auto filedUnder = [&]() -> QString {
            const records::Result<records::Examination> now = db.Store().examination(x.id);
            if (!now)
                return QStringLiteral("deleted");
            const QString& id = now.value().examineeId;
            return id.isEmpty()    ? QStringLiteral("none")
                   : id == anna.id ? QStringLiteral("anna")
                                   : QStringLiteral("jan");
        };
        // An expected change can be polled for. An unchanged state would satisfy such a wait at
        // once, so it gets 300 ms in which a wrong change could happen. "detach, Enter keeps"
        // starts and ends with Anna and takes the second way.
        if (after != (assigned ? QStringLiteral("anna") : QStringLiteral("none"))) {
            QVERIFY(Eventually([&] { return filedUnder() == after; }));
        } else {
            QTest::qWait(300);
            QCOMPARE(filedUnder(), after);
        }
    }

    // The history's export question comes over the history (so the main window is not brought
    // in front of it) and takes the keyboard: Escape answers it.
    void historyExportQuestionTakesTheKeyboard() {
        Database db;
        db.AddExamination({}, 2);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ActionHistoria->trigger();
        auto* history = qobject_cast<HistoryDialog*>(form.History());
        QVERIFY(history);
        QVERIFY(Eventually([&] { return history->isActiveWindow(); }));
        QTest::mouseClick(history->ButtonEksport, Qt::LeftButton);
        auto* which = Open<QMessageBox>(form, "CsvWhich");
        QVERIFY(which);
        QCOMPARE(which->parentWidget(), history);
        QVERIFY(Eventually([&] { return which->isActiveWindow(); }));
        // An open question is not enough: the focus has to be on something inside it, or Escape
        // would go to the history.
        QVERIFY(QApplication::focusWidget() && which->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(Eventually([&] { return !which->isVisible(); }));
    }

    // The history's basic columns fit a 1024 px screen; the rest are in each row's tooltip
    // and come back from the header's menu; days chosen backwards are named, not just empty.
    void historyFitsASmallScreen() {
        Database db;
        // A name of 300 wide letters, which would push the table and the filter label apart if
        // either took its width from its contents.
        const records::Examinee e = db.Add(Person(QStringLiteral("W-1"), QString(300, u'W')));
        db.AddExamination(e.id, 3);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ActionHistoria->trigger();
        auto* history = qobject_cast<HistoryDialog*>(form.History());
        QVERIFY(history);
        QVERIFY(Eventually([&] { return !history->currentId().isEmpty(); }));
        QVERIFY2(history->minimumSizeHint().width() <= 1000,
                 qPrintable(QString::number(history->minimumSizeHint().width())));
        history->resize(1000, 600);
        // Lets the resize reach the layout, so the widths read below are the new ones.
        QCoreApplication::processEvents();
        int shown = 0;
        QStringList columns;
        for (int c = 0; c < records::HistoryModel::ColumnCount; ++c) {
            if (!history->Tabela->isColumnHidden(c)) {
                shown += history->Tabela->columnWidth(c);
                columns << history->Tabela->model()->headerData(c, Qt::Horizontal).toString();
            }
        }
        // Only the visible columns are added up. If the sum is no more than the viewport's width,
        // the table does not have to be scrolled sideways.
        QVERIFY2(shown <= history->Tabela->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(shown).arg(
                     history->Tabela->viewport()->width())));
        for (const char* basic :
             {"Data i godzina", "Kod", "Nazwisko i imiona", "Program", "Średni czas", "Poprawne"})
            QVERIFY2(columns.contains(QString::fromUtf8(basic)), basic);
        // Hidden at first, yet its value 21 is still to be read in the row's tooltip as 0.21,
        // whichever column the tooltip is asked from.
        QVERIFY(history->Tabela->isColumnHidden(records::HistoryModel::Shortest));
        const QString tip = history->Tabela->model()
                                ->index(0, records::HistoryModel::Mean)
                                .data(Qt::ToolTipRole)
                                .toString();
        QVERIFY2(tip.contains(QStringLiteral("Minimalny czas reakcji: 0.21")) &&
                     tip.contains(QStringLiteral("Reakcje między bodźcami: 3")),
                 qPrintable(tip));
        // The header's menu brings a column back.
        QContextMenuEvent menuAsked(
            QContextMenuEvent::Keyboard, QPoint(10, 5),
            history->Tabela->horizontalHeader()->mapToGlobal(QPoint(10, 5)));
        // sendEvent() delivers at once and does not take ownership, so an event on the stack is
        // fine. The menu has to open without blocking, or the test could not go on to use it.
        QApplication::sendEvent(history->Tabela->horizontalHeader(), &menuAsked);
        auto* menu = Open<QMenu>(form, "columnMenu");
        QVERIFY(menu);
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("Minimalny czas reakcji"))
                a->trigger();
        }
        menu->close();
        QVERIFY(!history->Tabela->isColumnHidden(records::HistoryModel::Shortest));
        // The examinee chosen for the filter: cut with "…", whole in the tooltip.
        history->filterByExaminee(e);
        QVERIFY(history->LabelBadany->text().endsWith(QStringLiteral("…")));
        QVERIFY(history->LabelBadany->width() <= history->LabelBadany->maximumWidth());
        QVERIFY(history->LabelBadany->toolTip().contains(QString(300, u'W')));

        // "do dnia" before "od dnia".
        history->filterByExaminee(std::nullopt);
        history->ComboBadany->setCurrentIndex(HistoryDialog::Anyone);
        // From today until yesterday: no day lies between them, so the list is empty and the label
        // has to give the reason.
        history->DataOd->setDate(QDate::currentDate());
        history->CheckOd->setChecked(true);
        history->DataDo->setDate(QDate::currentDate().addDays(-1));
        history->CheckDo->setChecked(true);
        QVERIFY(Eventually([&] { return history->model().rowCount() == 0; }));
        QVERIFY2(history->LabelLiczba->text().contains(QStringLiteral("wcześniej")),
                 qPrintable(history->LabelLiczba->text()));
        // The first and last day may be the same. Both belong to the range, so today's examination
        // is back.
        history->DataDo->setDate(QDate::currentDate());
        QVERIFY(Eventually([&] { return history->model().rowCount() == 1; }));
        QCOMPARE(history->LabelLiczba->text(), QStringLiteral("Badań: 1"));
    }

    // A save dialog starts in the documents folder (or home), then where the last file went.
    void saveDialogsStartInTheDocumentsThenTheLastFolder() {
        Database db;
        db.AddExamination({}, 2);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
        const QByteArray oldHome = qgetenv("HOME");
        // Qt works out the documents folder from HOME unless the XDG variable names one, so the
        // one is set and the other removed. Both happen before the window is made, and the real
        // folder of whoever runs the test is left alone.
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DOCUMENTS_DIR");
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        // Goes through the question to the file dialog and returns null if either does not appear.
        // The callers check the result, as QVERIFY cannot be used in a lambda that returns a
        // pointer.
        auto pickCsv = [&]() -> QFileDialog* {
            form.EksportCsvClick();
            auto* which = Open<QMessageBox>(form, "CsvWhich");
            if (!which)
                return nullptr;
            QTest::mouseClick(which->findChild<QPushButton*>(QStringLiteral("ButtonCsvBadania")),
                              Qt::LeftButton);
            return Open<QFileDialog>(form, "CsvFile");
        };
        QFileDialog* files = pickCsv();
        QVERIFY(files);
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(files->directory().absolutePath(), QDir(documents).absolutePath());
        QSignalSpy written(&form, &TForm1::csvWritten);
        files->selectFile(db.Folder() + QStringLiteral("/badania.csv"));
        // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
        // base class; being virtual, it still runs the file dialog's version.
        static_cast<QDialog*>(files)->accept();
        // The file is finished before the dialog is opened again, so the folder has been used by
        // then.
        QVERIFY(Eventually([&] { return written.size() == 1; }));
        files = pickCsv();
        QVERIFY(files);
        QCOMPARE(files->directory().absolutePath(), QDir(db.Folder()).absolutePath());
        files->reject();
        // The environment belongs to the whole process, so the tests that follow would otherwise
        // look in a folder that is already deleted.
        qputenv("HOME", oldHome);
    }

    // The export writes what the export tool writes, to a file only its owner may read.
    void csvExportWritesAPrivateFile() {
        Database db;
        const records::Examinee e = db.Add(Person(QStringLiteral("C-1")));
        db.AddExamination(e.id, 3);
        db.AddExamination({}, 2);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        QSignalSpy written(&form, &TForm1::csvWritten);
        const QString path = db.Folder() + QStringLiteral("/badania.csv");
        records::HistoryFilter filter;
        filter.examineeId = e.id;
        form.WriteCsv(filter, false, path);
        QVERIFY(Eventually([&] { return written.size() == 1; }));
        // The signal's second argument is the number of examinations written: one, since the
        // filter leaves out the record without an examinee.
        QCOMPARE(written[0][1].toLongLong(), 1);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // The mask removes the file type and leaves the permission bits: read and write for the
        // owner, nothing for anyone else.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QBuffer expected;
        QVERIFY(expected.open(QIODevice::WriteOnly));
        // The expected text is made by the export function itself with the same filter, so the
        // format is not repeated here and only the window's way of calling it is tested.
        QVERIFY(report::WriteExaminationsCsv(db.Store(), filter, expected).ok());
        QCOMPARE(file.readAll(), expected.data());
        QVERIFY(Open<QMessageBox>(form, "CsvDone"));
    }

    // The export runs beside the window, its progress in a dialog over the history it was
    // asked from; "Anuluj" stops it and leaves neither a file nor a box.
    void csvExportShowsItsProgressOverTheHistoryAndCancels() {
        Database db;
        for (int i = 0; i < 200; ++i)
            db.AddExamination({}, i + 1);
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ActionHistoria->trigger();
        QVERIFY(form.History());
        QSignalSpy written(&form, &TForm1::csvWritten);
        const QString path = db.Folder() + QStringLiteral("/badania.csv");
        form.WriteCsv({}, false, path);
        // Looked up without waiting, among the history's children, so the progress has to be there
        // when WriteCsv() returns.
        auto* progress = form.History()->findChild<QProgressDialog*>(QStringLiteral("CsvProgress"));
        QVERIFY(progress);
        QCOMPARE(progress->labelText(), QStringLiteral("Eksport CSV…"));
        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Anuluj"));
        // No event loop runs between the start and this click, so an end reported through the loop
        // cannot have closed the dialog before it is cancelled.
        cancel->click();
        QVERIFY(Eventually([&] { return !form.storeSession()->csvExport()->running(); }));
        // The export has stopped, but signals already on their way may still arrive. They get a
        // moment, so the checks for no file and no box are not made too early.
        QTest::qWait(50);
        QVERIFY(!QFile::exists(path));
        QVERIFY(written.isEmpty());
        for (QMessageBox* box : form.findChildren<QMessageBox*>())
            QVERIFY2(!box->isVisible(), qPrintable(box->text()));
        QVERIFY(!form.History()->findChild<QProgressDialog*>(QStringLiteral("CsvProgress")));
    }
};

// As the test class is defined in this .cpp, the moc output is included right after the macro;
// otherwise its slots would have no meta-object to be found through.
TARVOLIN_WINDOW_TEST_MAIN(RecordsTest)
#include "RecordsTest.moc"
