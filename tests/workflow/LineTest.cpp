// The line comes back: the real window and link, the real simulated device pulled out
// (SIGUSR1) during a START wait, during a details wait and while idle, and a real SQLite file.
// The examiner sees the sign at once and sees it go; what the device says after the return is
// shown, notified and kept once, under the examinee chosen at START.

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <csignal>

#include "RecordsFile.h"
#include "Session.h"
#include "protocol/Captions.h"
#include "records/ExaminationStore.h"
#include "tests/window/WindowTestMain.h"

using namespace tarvolin;
using namespace tarvolin::window;
using namespace tarvolin::workflow::test;
using records::Examination;
using State = session::LineState::State;

namespace {

bool NoticeOver(Session& s, int flashes) {
    return QTest::qWaitFor(
        [&] {
            return s.Flashes() >= flashes &&
                   s.Form().palette().color(QPalette::Window) != QColor(255, 255, 0);
        },
        kPatienceMs);
}

bool Settled(TForm1& f) {
    return QTest::qWaitFor(
        [&] { return f.Recorder() && f.Recorder()->Unsaved() == 0 && !f.Recorder()->Busy(); },
        kPatienceMs);
}

// Closes every box that comes up and notes its text.
class BoxWatch : public QObject {
public:
    BoxWatch() {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};

enum class Pulled { DuringStart, DuringDetails, Idle };

}  // namespace

Q_DECLARE_METATYPE(Pulled)

class LineTest : public QObject {
    Q_OBJECT
private slots:
    void pulledAndBack_data() {
        QTest::addColumn<Pulled>("when");
        QTest::addColumn<int>("gapMs");
        QTest::newRow("START wait, 0.5 s") << Pulled::DuringStart << 500;
        QTest::newRow("START wait, 3 s") << Pulled::DuringStart << 3000;
        QTest::newRow("START wait, 30 s") << Pulled::DuringStart << 30000;
        QTest::newRow("details wait, 0.5 s") << Pulled::DuringDetails << 500;
        QTest::newRow("details wait, 3 s") << Pulled::DuringDetails << 3000;
        QTest::newRow("idle, 0.5 s") << Pulled::Idle << 500;
        QTest::newRow("idle, 3 s") << Pulled::Idle << 3000;
    }
    void pulledAndBack() {
        QFETCH(Pulled, when);
        QFETCH(int, gapMs);
        Database db;
        const records::Examinee examinee = db.AddExaminee(QStringLiteral("L-21"));
        // Program 1 lasts 40 s, 2 s here: a long gap holds the summary until the return. The
        // results details go at 9600 baud, so a pull cuts them off in the middle.
        const bool details = when == Pulled::DuringDetails;
        Session s(details ? 0 : 20, {}, details, db.Path(),
                  {"--unplug-for", std::to_string(gapMs)});
        QVERIFY2(s.Ready(), s.Sim().Stderr().c_str());
        TForm1& f = s.Form();
        QVERIFY(QTest::qWaitFor([&] { return f.storeSession()->isOpen(); }, kPatienceMs));
        f.SetExaminee(examinee);
        QVERIFY(f.LineSign->isHidden());

        int notices = 1;
        if (when == Pulled::DuringStart) {
            s.Press(f.ButtonStart);
            QVERIFY(QTest::qWaitFor([&] { return s.Sent().size() == 2; }, kPatienceMs));
        } else if (details) {
            s.Press(f.ButtonStart);
            QVERIFY(NoticeOver(s, 1));
            s.Press(f.BtnWYN);
            QVERIFY(QTest::qWaitFor([&] { return s.Sent().size() == 3; }, kPatienceMs));
            QTest::qWait(150);  // the reply is on its way
            notices = 2;
        }

        s.Sim().Signal(SIGUSR1);
        QElapsedTimer pulled;
        pulled.start();
        QVERIFY(QTest::qWaitFor([&] { return f.LineSign->isVisible(); }, kPatienceMs));
        const qint64 noticeMs = pulled.elapsed();
        QCOMPARE(f.Line()->Current(), State::Lost);
        QVERIFY(f.LineSign->text().contains(QStringLiteral("COM1")));
        QVERIFY(!f.Seriall->PortOpen());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        QVERIFY(
            QTest::qWaitFor([&] { return s.Sim().SaidOnStderr("back as"); }, gapMs + kPatienceMs));
        QElapsedTimer back;
        back.start();
        QVERIFY(QTest::qWaitFor([&] { return f.LineSign->isHidden(); }, kPatienceMs));
        const qint64 reconnectMs = back.elapsed();
        QCOMPARE(f.Line()->Current(), State::Connected);
        qInfo("noticed after %lld ms, reconnected %lld ms after the device came back",
              static_cast<long long>(noticeMs), static_cast<long long>(reconnectMs));

        if (when == Pulled::Idle) {
            QCOMPARE(s.Flashes(), 0);
            s.Press(f.ButtonStart);
        }
        QVERIFY(NoticeOver(s, notices));
        QVERIFY(Settled(f));
        QTest::qWait(200);
        QCOMPARE(s.Flashes(), notices);

        std::vector<protocol::ReplyKind> expected = {protocol::ReplyKind::Summary};
        if (details)
            expected.push_back(protocol::ReplyKind::ResultDetails);
        QCOMPARE(s.Form().accepted, expected);
        const auto summary = s.LastAnswer<protocol::SummaryResults>();
        QCOMPARE(f.LabelSrednia->text(),
                 QString::fromStdString(protocol::SummaryTexts(summary)[0]));

        const QList<Examination> all = db.All();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].examineeId, examinee.id);
        QVERIFY(all[0].summary.has_value());
        QCOMPARE(all[0].details.has_value(), details);
        QVERIFY(!(all[0].attribution & (records::AttributionFlag::ArrivedAfterCancel |
                                        records::AttributionFlag::DetailsWithoutSummary |
                                        records::AttributionFlag::Doubtful)));
    }

    // Pulled for good while START waits: the window stays usable, refuses what needs the
    // device, and closes at once.
    void pulledForGood() {
        Session s(20, {}, false, std::nullopt, {"--unplug-for", "3600000"});
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return s.Sent().size() == 2; }, kPatienceMs));
        s.Sim().Signal(SIGUSR1);
        QVERIFY(QTest::qWaitFor([&] { return f.LineSign->isVisible(); }, kPatienceMs));
        QVERIFY2(f.Timer1->isActive(), "still waiting for the summary");

        BoxWatch boxes;
        QVERIFY(QTest::qWaitFor([&] { return f.BitBtnAnulujOczekiwanie->isVisible(); }));
        s.Press(f.BitBtnAnulujOczekiwanie);
        QVERIFY(!f.Timer1->isActive());
        QVERIFY(f.ButtonStart->isEnabled());
        s.Press(f.NOWY);  // works during the gap, with no box
        QVERIFY(boxes.texts.isEmpty());
        s.Press(f.ButtonStart);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kPatienceMs);
        QVERIFY(boxes.texts[0].contains(QStringLiteral("COM1")));
        QVERIFY2(!f.Timer1->isActive(), "a refused START does not wait");
        QCOMPARE(s.Sent().size(), std::size_t{2});

        QElapsedTimer closing;
        closing.start();
        f.close();
        qInfo("closed in %lld ms", static_cast<long long>(closing.elapsed()));
        QVERIFY(f.isHidden());
        QCOMPARE(f.Line()->Current(), State::Lost);
    }
};

TARVOLIN_WINDOW_TEST_MAIN(LineTest)
#include "LineTest.moc"
