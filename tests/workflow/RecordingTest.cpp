// Every examination kept: the real window, link and simulated device, and a real SQLite file in
// a temporary folder. What the device sent lands in the store unchanged, with its exact frames,
// filed under the examination and examinee it belongs to; what cannot be filed for certain is
// kept unassigned and flagged, never dropped. The export tool reads the same records, and the
// history shows them again as the device's reply did.

#include <QDir>
#include <QProcess>
#include <QRadioButton>
#include <QSysInfo>

#include <algorithm>

#include "RecordsFile.h"
#include "Session.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/HistoryModel.h"
#include "tests/window/WindowTestMain.h"
#include "window/HistoryDialog.h"

using namespace tarvolin;
using namespace tarvolin::window;
using namespace tarvolin::workflow::test;
using records::AttributionFlag;
using records::Examination;

namespace {

QByteArray Wire(const protocol::Reply& reply) {
    const protocol::WireBytes bytes = protocol::EncodeReply(reply);
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

bool StoreOpen(TForm1& f) {
    return QTest::qWaitFor([&] { return f.storeSession()->isOpen(); }, kPatienceMs);
}
// Everything the window was given is in the store.
bool Settled(TForm1& f) {
    return QTest::qWaitFor(
        [&] { return f.Recorder() && f.Recorder()->Unsaved() == 0 && !f.Recorder()->Busy(); },
        kPatienceMs);
}
bool NoticeOver(Session& s, int flashes) {
    return QTest::qWaitFor(
        [&] {
            return s.Flashes() >= flashes &&
                   s.Form().palette().color(QPalette::Window) != QColor(255, 255, 0);
        },
        kPatienceMs);
}

QStringList Rows(const TStringGrid* grid) {
    QStringList rows;
    for (int row = 1; row < grid->RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid->ColCount(); ++col)
            cells << grid->Cells(col, row);
        rows << cells.join(" | ");
    }
    return rows;
}
QStringList Summary(TForm1& f) {
    QStringList texts;
    for (TLabel* l :
         {f.LabelSrednia, f.LabelMin, f.LabelMax, f.LabelPOP, f.LabelBrakRN, f.LabelBrakRP,
          f.LabelNiewlp, f.LabelNienalR, f.LabelReakPom, f.LabelSrednia2, f.LabelReakPom2})
        texts << l->text();
    return texts;
}

// RFC 4180 as the export writes it: rows of fields, the header first.
QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\r') {
        } else if (c == '\n') {
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else {
            field += c;
        }
    }
    return rows;
}
QString Column(const QList<QStringList>& csv, int row, const char* name) {
    const int col = static_cast<int>(csv[0].indexOf(QString::fromLatin1(name)));
    return col >= 0 && row < csv.size() && col < csv[row].size() ? csv[row][col]
                                                                 : QStringLiteral("?");
}
QList<QStringList> RunExport(const QString& database, const char* mode) {
    QProcess tool;
    tool.start(QStringLiteral(TARVOLIN_EXPORT_BINARY),
               {QString::fromLatin1(mode), QStringLiteral("--database"), database});
    if (!tool.waitForFinished(kPatienceMs) || tool.exitCode() != 0)
        qWarning("tarvolin-export: %s", tool.readAllStandardError().constData());
    return ParseCsv(QString::fromUtf8(tool.readAllStandardOutput()));
}

QString Seconds(std::uint8_t hundredths) {
    return QString::number(hundredths / 100.0, 'f', 2);
}

}  // namespace

class RecordingTest : public QObject {
    Q_OBJECT
private slots:
    // PRZEŚLIJ, START, the summary and the detailed results, for an examinee chosen before
    // START: one record holding exactly what the device sent, the export tool's rows of it,
    // and the same table and chart when it is opened from the history.
    void examinationIsKeptWholeAndShownAgain() {
        Database db;
        const records::Examinee examinee = db.AddExaminee(QStringLiteral("K-17/2026"));
        Session s(40, {}, false, db.Path());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        f.SetExaminee(examinee);
        f.RadioButton1->setChecked(true);  // program 3
        f.RB_TEMP50->setChecked(true);     // layout 2
        s.Press(f.ButtonPrzeslij);
        s.Press(f.ButtonStart);
        QVERIFY(NoticeOver(s, 1));
        s.Press(f.BtnWYN);
        QVERIFY(NoticeOver(s, 2));
        QVERIFY(Settled(f));

        const auto summary = s.LastAnswer<protocol::SummaryResults>();
        const auto details = s.LastAnswer<protocol::ResultDetails>();
        QVERIFY(details.Count() > 0);
        const QList<Examination> all = db.All();
        QCOMPARE(all.size(), 1);
        const Examination& x = all[0];
        QCOMPARE(x.examineeId, examinee.id);
        QCOMPARE(x.program, 3);
        QCOMPARE(x.layout, 2);
        QCOMPARE(x.port, QStringLiteral("COM1"));
        QCOMPARE(x.station, QSysInfo::machineHostName());
        QVERIFY(x.started.utcMs <= x.finished.utcMs);
        QVERIFY(x.summary && x.details);
        QCOMPARE(x.summary->values, summary);
        QCOMPARE(x.summary->frame, Wire(summary));
        QCOMPARE(x.details->results, details);
        QCOMPARE(x.details->frame, Wire(details));
        QCOMPARE(x.attribution, records::Attribution());
        QVERIFY(!x.talliesDisagree);

        // The export tool reads the same record.
        const QList<QStringList> exams = RunExport(db.Path(), "--examinations");
        QCOMPARE(exams.size(), 2);
        QCOMPARE(Column(exams, 1, "examination_id"), x.id);
        QCOMPARE(Column(exams, 1, "examinee_code"), examinee.code);
        QCOMPARE(Column(exams, 1, "program"), QStringLiteral("3"));
        QCOMPARE(Column(exams, 1, "mean_s"),
                 summary.Srednia == protocol::kNoTime ? QString() : Seconds(summary.Srednia));
        QCOMPARE(Column(exams, 1, "correct"), QString::number(summary.POP));
        QCOMPARE(Column(exams, 1, "between_stimuli"), QString::number(summary.ReakPom));
        QCOMPARE(Column(exams, 1, "stimuli"), QString::number(details.Count()));
        const QList<QStringList> trials = RunExport(db.Path(), "--trials");
        QCOMPARE(trials.size(), static_cast<qsizetype>(details.Count()) + 1);
        for (std::size_t i = 0; i < details.Count(); ++i) {
            const int row = static_cast<int>(i) + 1;
            QCOMPARE(Column(trials, row, "index"), QString::number(i));
            QCOMPARE(Column(trials, row, "reaction_code"), QString::number(details.Reactions[i]));
            QCOMPARE(Column(trials, row, "kinds"),
                     QString::fromStdString(protocol::StimulusText(details.Entries[i].Kinds)));
            QCOMPARE(Column(trials, row, "stimulus_time"),
                     QStringLiteral("%1.%2")
                         .arg(details.Entries[i].Seconds)
                         .arg(details.Entries[i].Hundredths, 2, 10, QLatin1Char('0')));
        }

        // What the device's reply drew, then the same examination opened from the history.
        f.BtnWYKClick();
        const QImage chart = f.ImageWykres->Picture().copy();
        const QStringList table = Rows(f.StringGridWyniki);
        const QStringList values = Summary(f);
        f.StringGridWyniki->SetRowCount(1);
        f.ImageWykres->Canvas().fill(Qt::white);
        for (TLabel* l : {f.LabelSrednia, f.LabelPOP2})
            l->SetCaption(QStringLiteral("0"));
        f.BtnSTERClick();
        const bool wyn = f.BtnWYN->isEnabled();
        const bool requested = f.DetailsRequested;

        f.HistoriaClick();
        auto* history = qobject_cast<HistoryDialog*>(f.History());
        QVERIFY(history);
        QVERIFY(QTest::qWaitFor([&] { return history->currentId() == x.id; }, kPatienceMs));
        history->openCurrent();
        QVERIFY(QTest::qWaitFor([&] { return f.shownExamination()->isArchival(); }, kPatienceMs));
        QCOMPARE(Rows(f.StringGridWyniki), table);
        QCOMPARE(Summary(f), values);
        f.BtnWYKClick();
        QCOMPARE(f.ImageWykres->Picture(), chart);
        QVERIFY(f.LabelArchiwum->text().contains(examinee.code));
        // The device's state is as it was.
        QCOMPARE(f.BtnWYN->isEnabled(), wyn);
        QCOMPARE(f.DetailsRequested, requested);
        QVERIFY(!f.Timer1->isActive());
        QCOMPARE(s.Form().accepted.size(), std::size_t{2});
        QCOMPARE(s.Flashes(), 2);

        // Until NOWY.
        s.Press(f.BtnSTER);
        s.Press(f.NOWY);
        QVERIFY(!f.shownExamination()->isArchival());
    }

    // Nothing sent in this session before START: the device may be set to anything, so the
    // selection the window showed is kept with a flag saying so. The examinee stays: the
    // person is not in doubt.
    void withoutParametersSentTheShownSelectionIsFlagged() {
        Database db;
        const records::Examinee examinee = db.AddExaminee(QStringLiteral("P-1"));
        Session s(0, {}, false, db.Path());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        f.SetExaminee(examinee);
        f.RadioButton3->setChecked(true);  // program 5
        s.Press(f.ButtonStart);
        QVERIFY(NoticeOver(s, 1));
        QVERIFY(Settled(f));
        const QList<Examination> all = db.All();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].program, 5);
        QCOMPARE(all[0].layout, 1);
        QCOMPARE(all[0].attribution, records::Attribution(AttributionFlag::ProgramNotSent));
        QCOMPARE(all[0].examineeId, examinee.id);
    }

    // START, cancel; the summary comes later and the next request's reader takes it (the
    // program details here). It is the cancelled examination's, flagged and unassigned.
    void lateSummaryTakenByAnotherRequestIsTheCancelledExaminations() {
        Database db;
        const records::Examinee examinee = db.AddExaminee(QStringLiteral("L-2"));
        Session s(10, {}, false, db.Path());  // the default program lasts four seconds
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        f.SetExaminee(examinee);
        s.Press(f.ButtonPrzeslij);
        QElapsedTimer clock;
        clock.start();
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return f.BitBtnAnulujOczekiwanie->isVisible(); }, 3000));
        s.Press(f.BitBtnAnulujOczekiwanie);
        QTest::qWait(std::max<int>(0, 5500 - static_cast<int>(clock.elapsed())));
        QVERIFY(s.Form().accepted.empty());
        QVERIFY(Settled(f));
        QCOMPARE(db.All().size(), 0);

        s.Press(f.Button2);
        QVERIFY(NoticeOver(s, 1));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::Summary});
        QVERIFY(Settled(f));
        const QList<Examination> all = db.All();
        QCOMPARE(all.size(), 1);
        const Examination& x = all[0];
        QCOMPARE(x.attribution, records::Attribution(AttributionFlag::ArrivedAfterCancel));
        QVERIFY(x.examineeId.isEmpty());
        QVERIFY(qAbs(x.started.utcMs - pressed) < 1000);  // the cancelled START's moment
        QCOMPARE(x.summary->values, s.LastAnswer<protocol::SummaryResults>());
        QCOMPARE(x.summary->frame, Wire(s.LastAnswer<protocol::SummaryResults>()));
    }

    // START, cancel, and START again once the summary has reached the line: START drops it, and
    // it is kept as the cancelled examination's record; the new examination has its own.
    void summaryStartDropsIsKeptForTheCancelledExamination() {
        Database db;
        const records::Examinee first = db.AddExaminee(QStringLiteral("S-1"));
        const records::Examinee second = db.AddExaminee(QStringLiteral("S-2"));
        Session s(10, {}, false, db.Path());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        s.Press(f.ButtonPrzeslij);
        f.SetExaminee(first);
        QElapsedTimer clock;
        clock.start();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return f.BitBtnAnulujOczekiwanie->isVisible(); }, 3000));
        s.Press(f.BitBtnAnulujOczekiwanie);
        QTest::qWait(std::max<int>(0, 5500 - static_cast<int>(clock.elapsed())));

        f.SetExaminee(second);
        s.Press(f.ButtonStart);
        QVERIFY(Settled(f));
        QList<Examination> all = db.All();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].attribution, records::Attribution(AttributionFlag::ArrivedAfterCancel));
        QVERIFY(all[0].examineeId.isEmpty());
        const QString cancelled = all[0].id;

        QVERIFY(NoticeOver(s, 1));
        QVERIFY(Settled(f));
        all = db.All();
        QCOMPARE(all.size(), 2);
        const auto own = std::find_if(all.begin(), all.end(),
                                      [&](const Examination& x) { return x.id != cancelled; });
        QCOMPARE(own->examineeId, second.id);
        QCOMPARE(own->attribution, records::Attribution());
        QCOMPARE(own->summary->values, s.LastAnswer<protocol::SummaryResults>());
    }

    // The details asked for before NOWY arrive after it: the examination they would join is
    // over, so they stand alone, flagged and unassigned, and the summary's record stays as it
    // was.
    void detailsAfterNowyStandAlone() {
        Database db;
        const records::Examinee examinee = db.AddExaminee(QStringLiteral("D-1"));
        Session s(0, {}, false, db.Path());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        f.SetExaminee(examinee);
        s.Press(f.ButtonPrzeslij);
        s.Press(f.ButtonStart);
        QVERIFY(NoticeOver(s, 1));
        // NOWY inside the details request's pause; its reader starts after it.
        QTimer::singleShot(500, &f, [&] { s.Press(f.NOWY); });
        s.Press(f.BtnWYN);
        QVERIFY(NoticeOver(s, 2));
        QVERIFY(Settled(f));
        const QList<Examination> all = db.All();
        QCOMPARE(all.size(), 2);
        int loose = 0;
        for (const Examination& x : all) {
            if (x.summary) {
                QVERIFY(!x.details);
                QCOMPARE(x.examineeId, examinee.id);
            } else {
                ++loose;
                QVERIFY(x.examineeId.isEmpty());
                QVERIFY(x.attribution & AttributionFlag::DetailsWithoutSummary);
                QCOMPARE(x.details->results, s.LastAnswer<protocol::ResultDetails>());
            }
        }
        QCOMPARE(loose, 1);
    }

    // A device that answers START with results details: no examination asked for them, so
    // they are kept alone and flagged; the summary that then answers the details request is
    // no examination's either.
    void repliesOfTheWrongKindAreKeptFlagged() {
        Database db;
        const records::Examinee examinee = db.AddExaminee(QStringLiteral("W-1"));
        Session s(0, "other-kind", false, db.Path());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        f.SetExaminee(examinee);
        s.Press(f.ButtonPrzeslij);
        s.Press(f.ButtonStart);
        QVERIFY(NoticeOver(s, 1));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::ResultDetails});
        QVERIFY(Settled(f));
        const QList<Examination> all = db.All();
        QCOMPARE(all.size(), 1);
        QVERIFY(!all[0].summary);
        QVERIFY(all[0].examineeId.isEmpty());
        QVERIFY(all[0].attribution & AttributionFlag::DetailsWithoutSummary);
    }

    // Another station on the same database assigns the record after its summary is saved and
    // before its details come: the details join it and the assignment stays. That station's own
    // record is never touched.
    void detailsKeepAnAssignmentMadeMeanwhile() {
        Database db;
        const records::Examinee chosen = db.AddExaminee(QStringLiteral("A-1"));
        const records::Examinee other = db.AddExaminee(QStringLiteral("A-2"));
        Examination theirs;
        theirs.id = records::NewRecordId();
        theirs.station = QStringLiteral("Stanowisko 2");
        theirs.program = 2;
        theirs.layout = 2;
        theirs.started = theirs.finished = records::Moment::now();
        const protocol::SummaryResults values{30, 20, 40, 10, 1, 2, 3, 4, 5};
        theirs.summary = records::ExaminationSummary{values, Wire(values)};
        QVERIFY(db.Store().saveExamination(theirs).ok());
        theirs = db.Store().examination(theirs.id).value();

        Session s(40, {}, false, db.Path());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QVERIFY(StoreOpen(f));
        f.SetExaminee(chosen);
        s.Press(f.ButtonPrzeslij);
        s.Press(f.ButtonStart);
        QVERIFY(NoticeOver(s, 1));
        QVERIFY(Settled(f));
        QString ours;
        for (const Examination& x : db.All()) {
            if (x.id != theirs.id)
                ours = x.id;
        }
        QVERIFY(!ours.isEmpty());
        QVERIFY(db.Store().assignExamination(ours, other.id).ok());

        s.Press(f.BtnWYN);
        QVERIFY(NoticeOver(s, 2));
        QVERIFY(Settled(f));
        const Examination x = db.Store().examination(ours).value();
        QCOMPARE(x.examineeId, other.id);
        QVERIFY(x.details);
        QCOMPARE(x.details->results, s.LastAnswer<protocol::ResultDetails>());
        QCOMPARE(db.Store().examination(theirs.id).value(), theirs);
    }
};

TARVOLIN_WINDOW_TEST_MAIN(RecordingTest)
#include "RecordingTest.moc"
