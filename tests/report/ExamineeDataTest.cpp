// Everything kept about one examinee, written from a real SQLite file holding two people and
// an examination of no one: read back through pdftotext and the CSV writer, checked for
// whose it is, its modes, and that a refusal, a cancel or a failure on the way leaves nothing.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "ReportTestMain.h"
#include "records/ExaminationStore.h"
#include "report/CsvExport.h"
#include "report/ExamineeData.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

namespace {

// Runs WriteExamineeData against a store built afresh for each test and judges the outcome from
// what is on disk. fill() sets up the people and examinations, and the tests compare the written
// folder with the id lists it leaves in anna_ and other_. The free functions turn a path into
// something comparable: mode bits, text of a PDF, raw bytes, sorted names. They report failure
// through their return value, not by failing the test. The refusal and interruption tests work in
// a subfolder away from the database, so a listing of it shows just what the writer left.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Drops the file type and keeps the permission bits together with setuid, setgid and sticky,
    // so an unexpected special bit also breaks a comparison with 0700 or 0600. The 0 returned on
    // failure matches neither of them.
    return st.st_mode & 07777;
}

// Gives an empty string when pdftotext is missing, takes over a minute or exits with an error.
// Checks that a text is absent would pass on that, so they need a check that some text is present
// before them. The final "-" sends the text to standard output.
QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                  {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                   QStringLiteral("-")});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The marker "unread" sets a path that cannot be opened as a file, such as a folder or a missing
// one, apart from an empty file, which gives an empty array.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unread");
}

// Hidden and System are asked for so that dot files and dangling links count as leftovers too.
// Sorting by name lets the lists be compared directly, and a folder that does not exist gives an
// empty list.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The examination ids of a CSV's rows, in order (the first column, never quoted here).
QStringList IdsOf(const QByteArray& csv) {
    QStringList ids;
    const QList<QByteArray> rows = csv.split('\n');
    // Starts at 1 to pass over the header row. The empty piece after the last newline gives an
    // empty id and is skipped.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QString id = QString::fromUtf8(rows[i].left(rows[i].indexOf(',')));
        // Folds only neighbouring rows of one examination: ids 4, 4, 7, 7 give 4, 7, but 4, 7, 4
        // stays as it is, so rows out of order still show up in the comparison.
        if (!id.isEmpty() && (ids.isEmpty() || ids.back() != id))
            ids << id;
    }
    return ids;
}

Examinee Anna() {
    Examinee e = MakeExaminee(1, QStringLiteral("KR/2026/0001"), QStringLiteral("Wiśniewska"),
                              QStringLiteral("Anna Łucja"));
    e.birthDate = QDate(1986, 9, 14);
    e.sex = Sex::Female;
    // Two lines on purpose: the PDF test looks for each of them separately.
    e.notes = QStringLiteral("Okulary do czytania.\nPrzed badaniem kawa.");
    return e;
}

Examinee Other() {
    return MakeExaminee(2, QStringLiteral("KR/2026/0002"), QStringLiteral("Zając"),
                        QStringLiteral("Piotr"));
}

}  // namespace

class ExamineeDataTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Declared after dir_ and so destroyed before it, the same order that cleanup() follows.
    std::unique_ptr<ExaminationStore> store_;
    QStringList anna_;  // her examination ids, oldest first
    QStringList other_;

    QString at(const QString& name) const { return dir_->filePath(name); }

    // Hers: 4 with details, 2 with a summary alone, 7 filed later and its details added then;
    // his: 3 and 5; nobody's: 6.
    void fill() {
        QVERIFY(store_->saveExaminee(Anna()));
        QVERIFY(store_->saveExaminee(Other()));
        for (int n : {2, 3, 4, 5, 6}) {
            Examination x = MakeExamination(n, n != 2, 12);
            // Examinations 2 and 4 go to Anna, 6 gets an empty id and so belongs to no one, and 3
            // and 5 fall through to the other person.
            x.examineeId = n == 2 || n == 4 ? Anna().id : n == 6 ? QString() : Other().id;
            QVERIFY(store_->saveExamination(x));
        }
        Examination late = MakeExamination(7, true, 12);
        // Copied before the details are dropped and before the assignment, so its examineeId is
        // still the one MakeExamination gave it. Saving it later adds the details under the same
        // id, and the tests expect 7 to remain hers after that.
        const Examination full = late;
        late.details.reset();
        QVERIFY(store_->saveExamination(late));
        QVERIFY(store_->assignExamination(late.id, Anna().id));
        QVERIFY(store_->saveExamination(full));
        anna_ = {IdFor("examination", 2), IdFor("examination", 4), IdFor("examination", 7)};
        other_ = {IdFor("examination", 3), IdFor("examination", 5)};
    }

private slots:
    // Qt Test calls this before each test function and each data row, so whatever one row deletes
    // or reassigns is not seen by the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(at(QStringLiteral("db")));
        QVERIFY2(opened, qPrintable(opened.error().message));
        store_ = std::move(opened).value();
        fill();
    }
    void cleanup() {
        // The store goes first, so the database is let go before the temporary folder holding it
        // is removed.
        store_.reset();
        dir_.reset();
    }

    void holdsEveryExaminationOfThePersonAndNobodyElses() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "install poppler-utils");
        // Nothing may depend on the umask to keep the data private.
        const mode_t umask = ::umask(0);
        const QString folder = at(QStringLiteral("wydanie"));
        Result<report::ExamineeDataWritten> written =
            report::WriteExamineeData(*store_, Anna().id, folder);
        ::umask(umask);
        QVERIFY2(written, qPrintable(written.error().message));
        // Examinations 2, 4 and 7, the last of them hers only through the later assignment.
        QCOMPARE(written.value().examinations, 3);

        QCOMPARE(Entries(folder), (QStringList{"badania.csv", "badany.pdf", "bodzce.csv"}));
        // With the umask at 0, a folder made with default permissions would be 0777 and a file
        // 0666, so these exact modes have to be set by the writer itself.
        QCOMPARE(ModeOf(folder), mode_t(0700));
        for (const QString& name : Entries(folder))
            QCOMPARE(ModeOf(folder + QLatin1Char('/') + name), mode_t(0600));
        // Beside it, nothing left of the work.
        QCOMPARE(Entries(dir_->path()).filter(QStringLiteral("wydanie")),
                 QStringList{QStringLiteral("wydanie")});

        const QString pdf = PdfText(folder + QStringLiteral("/badany.pdf"));
        for (const QString& text :
             {Anna().code, Anna().surname, Anna().givenNames, QStringLiteral("1986-09-14"),
              QStringLiteral("kobieta"), QStringLiteral("Okulary do czytania."),
              QStringLiteral("Przed badaniem kawa."), QStringLiteral("Badania (3)")})
            QVERIFY2(pdf.contains(text), qPrintable(text));
        // Means something only because the loop before has shown that the PDF text was really
        // read.
        for (const QString& text :
             other_ + QStringList{Other().code, Other().surname, IdFor("examination", 6)})
            QVERIFY2(!pdf.contains(text), qPrintable(text));
        // Each report, oldest first, after the list of them: its footer names it.
        qsizetype from = 0;
        for (const QString& id : anna_) {
            // The search starts from the previous footer, so a report out of order is not found
            // and the resulting -1 fails the check, just as a missing one does.
            const qsizetype footer = pdf.indexOf(QStringLiteral("Badanie ") + id, from);
            QVERIFY2(footer > from, qPrintable(id));
            from = footer;
        }
        // The audit trail closes it, with the rows that name only her examination.
        const QString trail = pdf.mid(pdf.lastIndexOf(QStringLiteral("Dziennik zmian")));
        // Six rows from fill(): one for the new examinee, three for saving 2, 4 and 7, one for
        // assigning 7 and one for adding its details.
        QVERIFY(trail.contains(QStringLiteral("Dziennik zmian (6)")));
        for (const char* action :
             {"nowy badany", "zapis badania", "przypisanie", "dodanie szczegółów"})
            QVERIFY2(trail.contains(QString::fromUtf8(action)), action);
        QVERIFY(trail.indexOf(QStringLiteral("nowy badany")) <
                trail.indexOf(QStringLiteral("dodanie szczegółów")));

        // The CSVs are the export's own, for her alone.
        const HistoryFilter hers{.examineeId = Anna().id,
                                 .order = HistoryFilter::Order::OldestFirst};
        QBuffer examinations;
        QVERIFY(examinations.open(QIODevice::WriteOnly));
        QVERIFY(report::WriteExaminationsCsv(*store_, hers, examinations).ok());
        QCOMPARE(Contents(folder + QStringLiteral("/badania.csv")), examinations.data());
        QCOMPARE(IdsOf(examinations.data()), anna_);
        QBuffer trials;
        QVERIFY(trials.open(QIODevice::WriteOnly));
        QVERIFY(report::WriteTrialsCsv(*store_, hers, trials).ok());
        QCOMPARE(Contents(folder + QStringLiteral("/bodzce.csv")), trials.data());
        // Examination 2 has a summary and no details, so it has no trial rows; only 4 and 7
        // remain.
        QCOMPARE(IdsOf(trials.data()), (QStringList{anna_[1], anna_[2]}));
    }

    // A person with nothing but her record still gets it, in a folder that was there, empty.
    void anExamineeWithoutExaminationsGetsHerRecord() {
        Examinee e = MakeExaminee(3, QStringLiteral("KR/2026/0003"), QStringLiteral("Bez"));
        QVERIFY(store_->saveExaminee(e));
        const QString folder = at(QStringLiteral("pusty"));
        // Made with default permissions, so the 0700 expected below shows that a folder already
        // there is tightened as well.
        QVERIFY(QDir().mkpath(folder));
        Result<report::ExamineeDataWritten> written =
            report::WriteExamineeData(*store_, e.id, folder);
        QVERIFY2(written, qPrintable(written.error().message));
        QCOMPARE(written.value().examinations, 0);
        QCOMPARE(ModeOf(folder), mode_t(0700));
        const QString pdf = PdfText(folder + QStringLiteral("/badany.pdf"));
        QVERIFY(pdf.contains(e.code));
        QVERIFY(pdf.contains(QStringLiteral("Nie zapisano żadnego badania")));
        QCOMPARE(IdsOf(Contents(folder + QStringLiteral("/badania.csv"))), QStringList());
    }

    void whatIsThereAlreadyIsRefusedAndKept_data() {
        QTest::addColumn<QString>("thing");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("a folder with a file") << "full"
                                              << "nie jest pusty";
        QTest::newRow("a folder with a hidden file") << "hidden"
                                                     << "nie jest pusty";
        QTest::newRow("a file") << "file"
                                << "nie jest folder";
        QTest::newRow("a link to an empty folder") << "link"
                                                   << "dowiązanie";
        QTest::newRow("no folder to make it in") << "orphan"
                                                 << "nie ma folderu";
        // Has no text to look for: this row is judged by the kind of the error instead.
        QTest::newRow("an examinee not there") << "nobody"
                                               << "";
    }
    // Takes a picture of the surroundings and of the target, expects a refusal naming the target,
    // then compares both pictures again.
    void whatIsThereAlreadyIsRefusedAndKept() {
        QFETCH(QString, thing);
        QFETCH(QString, mentions);
        const QString work = at(QStringLiteral("cel"));
        QVERIFY(QDir().mkpath(work));
        QString target = work + QStringLiteral("/dane");
        if (thing == QLatin1String("full") || thing == QLatin1String("hidden")) {
            QVERIFY(QDir().mkpath(target));
            QFile file(target + (thing == QLatin1String("full") ? QStringLiteral("/a.txt")
                                                                : QStringLiteral("/.a")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("nie ruszać\n");
        } else if (thing == QLatin1String("file")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("nie ruszać\n");
        } else if (thing == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(at(QStringLiteral("gdzie"))));
            QVERIFY(QFile::link(at(QStringLiteral("gdzie")), target));
        } else if (thing == QLatin1String("orphan")) {
            // The folder "brak" is never made, so the target has no parent, and the later listing
            // shows that the writer did not create one.
            target = work + QStringLiteral("/brak/dane");
        }
        QStringList before = Entries(work);
        // isDir() follows links, hence the separate test for one. A real folder is pictured by its
        // names and a file by its bytes; a missing target or a link to a folder gives "unread"
        // both before and after.
        const QByteArray inside = QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()
                                      ? Entries(target).join(QLatin1Char(',')).toUtf8()
                                      : Contents(target);

        Result<report::ExamineeDataWritten> written = report::WriteExamineeData(
            *store_, thing == QLatin1String("nobody") ? IdFor("examinee", 99) : Anna().id, target);
        QVERIFY(!written);
        if (thing == QLatin1String("nobody"))
            QCOMPARE(written.error().kind, StoreError::Kind::NotFound);
        else
            QVERIFY2(written.error().message.contains(mentions) &&
                         written.error().message.contains(QDir::toNativeSeparators(target)),
                     qPrintable(written.error().message));
        QCOMPARE(Entries(work), before);
        QCOMPARE(QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()
                     ? Entries(target).join(QLatin1Char(',')).toUtf8()
                     : Contents(target),
                 inside);
        // For the link row this shows that nothing was written through the link. In the other rows
        // the folder does not exist and the list is empty anyway.
        QVERIFY(Entries(at(QStringLiteral("gdzie"))).isEmpty());
    }

    // Whatever stops it on the way, after some of the files are written: no folder, nothing
    // hidden left beside it.
    void aStopOnTheWayLeavesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("cancelled after the first report") << "cancel"
                                                          << "przerwano";
        QTest::newRow("an examination deleted meanwhile") << "delete"
                                                          << "zmieniły się";
        QTest::newRow("an examination filed under her meanwhile") << "assign"
                                                                  << "zmieniły się";
        QTest::newRow("the target filled by someone else") << "fill"
                                                           << "pod tą nazwą";
    }
    void aStopOnTheWayLeavesNothing() {
        QFETCH(QString, how);
        QFETCH(QString, mentions);
        const QString work = at(QStringLiteral("cel"));
        QVERIFY(QDir().mkpath(work));
        const QString target = work + QStringLiteral("/dane");
        int calls = 0;
        // Serves as a hook into the middle of the work: besides cancelling by returning false, it
        // changes the store or the disk at a chosen step, while WriteExamineeData is still
        // running.
        const report::ExamineeDataProgress progress = [&](int done, int total) {
            ++calls;
            if (done == 1 && how == QLatin1String("cancel"))
                return false;
            // Removes examination 7, the newest of hers, once one report is done. Should the
            // deletion fail, false is returned and the run ends as a cancel, whose message lacks
            // the text this row expects.
            if (done == 1 && how == QLatin1String("delete"))
                return bool(store_->deleteExamination(anna_[2]));
            // Waits until done equals total, so that examination 6 becomes hers only after the
            // counted work is finished and the change has to be noticed at the end.
            if (done == total && how == QLatin1String("assign"))
                return bool(store_->assignExamination(IdFor("examination", 6), Anna().id));
            // Puts a foreign file under the target name at the last progress step, after the
            // writer had found the name free.
            if (done == total && how == QLatin1String("fill")) {
                QDir().mkpath(target);
                QFile file(target + QStringLiteral("/obcy.txt"));
                return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
            }
            return true;
        };
        Result<report::ExamineeDataWritten> written =
            report::WriteExamineeData(*store_, Anna().id, target, progress);
        QVERIFY(!written);
        QVERIFY2(written.error().message.contains(mentions), qPrintable(written.error().message));
        // More than one call shows that the work went on past its first progress report before it
        // was stopped.
        QVERIFY(calls >= 2);
        // Here the folder belongs to someone else, so it must survive with its one file, neither
        // replaced nor added to. In the other rows the work folder must end up empty, hidden
        // entries included.
        if (how == QLatin1String("fill")) {
            QCOMPARE(Entries(work), QStringList{QStringLiteral("dane")});
            QCOMPARE(Entries(target), QStringList{QStringLiteral("obcy.txt")});
        } else {
            QCOMPARE(Entries(work), QStringList());
        }
    }
};

TARVOLIN_REPORT_TEST_MAIN(ExamineeDataTest)
#include "ExamineeDataTest.moc"
