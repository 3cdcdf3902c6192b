// A station whose server goes away: examinations are kept in its outbox at once and reach
// the server, exactly once each and exactly as saved, when it answers again, even when it
// was killed in the middle of a save; a refusal is kept and said, not retried for ever;
// examinee changes wait for the server; the outbox outlives the program. Two copies of the
// program share one outbox without losing a version; each examination goes only to the
// database it was saved for; a row that no longer decodes holds back nothing.

#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>

#include "Engines.h"
#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/HistoryModel.h"
#include "records/Outbox.h"
#include "records/OutboxStore.h"
#include "records/RecordCodec.h"
#include "records/StoreThread.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;
using engines::Server;
using engines::ServerLocation;

namespace {

using Kind = StoreError::Kind;

// Returns the location of a new, empty database, or an empty string when the SQL fails. All tests
// share one server, so each call needs a name not used before: a second CREATE DATABASE with the
// same name fails. The name goes into the SQL unquoted, where PostgreSQL folds capitals to lower
// case, while the location takes it as written; keep to lower-case letters, digits and
// underscores.
QString NewDatabase(const std::string& name) {
    // The shared server trades durability for speed; commits here must survive a kill.
    if (!Server().Sql("CREATE DATABASE " + name +
                      " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C';"
                      " ALTER DATABASE " +
                      name + " SET synchronous_commit = on"))
        return {};
    return ServerLocation(Server(), QString::fromStdString(name));
}

// Opens the database with no outbox path given, so a test can prepare or inspect the server's side
// apart from what waits in the file. Opening also creates the tables, which some tests need before
// they grant rights or lock one. Null when the store cannot be opened.
std::unique_ptr<ExaminationStore> Direct(const QString& location) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
    return store ? std::move(store).value() : nullptr;
}

// Locks waited for on the server's database `name`.
int Waiting(const std::string& name) {
    std::string out;
    // Asked from the postgres database, so the query itself takes no lock in the one being
    // watched. The join drops waits that belong to no database, such as those on a transaction id,
    // and leaves waits on objects like tables.
    if (!Server().Sql("SELECT COUNT(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database"
                      " WHERE NOT l.granted AND d.datname = '" +
                          name + "'",
                      "postgres", &out))
        return -1;
    // atoi stops at the newline that ends the output. The -1 above for a failed query keeps a
    // caller polling for `> 0` waiting instead of passing.
    return std::atoi(out.c_str());
}

// The mask keeps the nine permission bits and drops the file type. A file that cannot be examined
// gives 0, which cannot be taken for the 0600 a test expects.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

// Each test gets its own directory, and so its own outbox file, but the server is shared by all of
// them and some stop or kill it. What separates the tests on the server is the name of the
// database each one creates.
class OutboxTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Path of the outbox file inside dir_, set anew by init(). Stores opened by the tests, helper
    // processes and hand-written SQL all meet on this one file.
    QString outbox_;

    StoreOptions WithOutbox() const {
        StoreOptions options;
        options.outboxPath = outbox_;
        return options;
    }

    // Opens the store on its thread and waits here for the answer, which arrives while qWaitFor
    // runs this thread's event loop. False means either no answer within 30 seconds or a refusal;
    // `error` is filled in just for the refusal, so a caller who passes it can tell the two apart.
    bool OpenOn(StoreThread& thread, const QString& location, StoreError* error = nullptr) {
        std::optional<Result<void>> answer;
        thread.open(location, WithOutbox(), this, [&answer](Result<void> r) { answer = r; });
        if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 30000))
            return false;
        if (error && !answer->ok())
            *error = answer->error();
        return answer->ok();
    }

    // Turns the asynchronous call into a blocking one: `work` is handed to the store's thread, and
    // this thread runs its event loop until the callback has filled `answer`. After 60 seconds
    // without one the caller gets a Failed error instead of hanging. T cannot be deduced from the
    // arguments, so callers name it, and work that yields Result<void> is wrapped into a
    // Result<bool>.
    template <class T, class Work>
    Result<T> Ask(StoreThread& thread, Work work) {
        std::optional<Result<T>> answer;
        thread.call<T>(this, work, [&answer](Result<T> r) { answer = std::move(r); });
        if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 60000))
            return StoreError::of(Kind::Failed, QStringLiteral("no answer"));
        return *answer;
    }

    // The examination is captured by value, because the work runs on the store's thread and must
    // not depend on the caller's object.
    Result<Saved> Save(StoreThread& thread, const Examination& x) {
        return Ask<Saved>(thread, [x](ExaminationStore& s) { return s.saveExamination(x); });
    }

    // A copy of the program whose server does not answer: it only queues.
    std::unique_ptr<OutboxStore> Away(const QString& location) const {
        // The location is recorded as the destination of what gets queued, which is how a store
        // opened later on the same file knows whether a row is its own.
        Result<std::unique_ptr<Outbox>> box = Outbox::open(outbox_, 1000, location);
        if (!box)
            return nullptr;
        // The same error serves as the reason the server is away now and as the answer to each
        // attempt to connect. With no store to start from and none to be had, a save can end
        // nowhere but in the outbox.
        const StoreError away = StoreError::of(Kind::Unavailable);
        return std::make_unique<OutboxStore>(
            location, std::move(box).value(), nullptr,
            [away]() -> Result<std::unique_ptr<ExaminationStore>> { return away; }, away);
    }

    // Runs `sql` with `values` on the outbox file itself; the first column of the first row.
    QVariant OnOutboxFile(const QString& sql, const QVariantList& values = {}) const {
        // Stays an invalid QVariant when the file does not open, the SQL fails or the statement
        // yields no row, as with an UPDATE. toInt() turns that into 0, so failures are not
        // reported here; a test that depends on a change must check its effect.
        QVariant first;
        {
            // The inner block matters: the connection and the query must both be gone before
            // removeDatabase() below, or Qt warns that the connection is still in use. The fixed
            // connection name can be reused by the next call for the same reason.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("outbox-by-hand"));
            db.setDatabaseName(outbox_);
            if (db.open()) {
                QSqlQuery q(db);
                // SQLite's driver takes one statement per call, so a script has to be passed in
                // statement by statement. Values are bound by position, in the order of the
                // question marks.
                q.prepare(sql);
                for (const QVariant& v : values)
                    q.addBindValue(v);
                if (q.exec() && q.next())
                    first = q.value(0);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outbox-by-hand"));
        return first;
    }

    // With no signal yet this is a default status, which looks like an empty outbox with the
    // server present. A wait for `waiting == 0` therefore proves something only after the test has
    // seen an earlier signal or a non-zero count.
    static OutboxStatus Last(const QSignalSpy& spy) {
        return spy.isEmpty() ? OutboxStatus{} : spy.last().at(0).value<OutboxStatus>();
    }

    // Every examination of `expected` is on the server exactly as given, and nothing else.
    static bool OnServer(const QString& location, const std::map<QString, Examination>& expected) {
        // Reads over a fresh connection without the outbox, so that nothing still waiting in the
        // file can pass for stored. An equal count together with each expected id being found
        // leaves no room for an extra or doubled examination; an empty map asserts an empty
        // history.
        std::unique_ptr<ExaminationStore> store = Direct(location);
        if (!store || store->countHistory({}).value() != qint64(expected.size()))
            return false;
        for (const auto& [id, x] : expected) {
            Result<Examination> stored = store->examination(id);
            // Compares whole examinations, not just ids, so an older version under the right id
            // fails too. The id is printed because the caller's QVERIFY would say no more than
            // false.
            if (!stored || stored.value() != x) {
                qWarning("differs: %s", qPrintable(id));
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase() {
        // The types must be known to Qt's meta-object system before a signal carrying them can
        // cross threads or be recorded by a QSignalSpy.
        qRegisterMetaType<OutboxStatus>();
        qRegisterMetaType<StoreChange>();
        // A failure here makes Qt Test skip all the tests, with the server's own explanation as
        // the message.
        QVERIFY2(Server().Ready(), Server().Error().c_str());
    }
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        // The subdirectory is deliberately not created here: opening the outbox has to make it.
        // Tests that write the file by hand first create it themselves.
        outbox_ = dir_->filePath(QStringLiteral("dane/outbox.db"));
        // A test that failed between stopping the server and starting it again leaves it down;
        // without this the following tests would fail for that reason alone.
        if (!Server().Running())
            QVERIFY(Server().Start());
    }
    void cleanup() { dir_.reset(); }

    // Erasing a person needs the server; their examinations waiting here reach it first, so
    // the erasure takes them too and no copy here stays theirs. While one cannot be sent
    // (the server refused it), the erasure is refused and changes nothing.
    void anErasureSendsTheirWaitingExaminationsFirst() {
        const QString location = NewDatabase("erasure");
        Examinee person = MakeExaminee(1, QStringLiteral("E-1"));
        person.sex = Sex::Male;
        person.birthDate = QDate(2000, 1, 1);
        Examination first = MakeExamination(5, true);
        first.examineeId = person.id;
        Examination second = MakeExamination(6, true);
        second.examineeId = person.id;
        {
            // Both stores are closed at the end of this block, so the store opened afterwards
            // finds the two examinations in the file, as a restarted program would.
            std::unique_ptr<ExaminationStore> direct = Direct(location);
            QVERIFY(direct && direct->saveExaminee(person));
            std::unique_ptr<OutboxStore> away = Away(location);
            QVERIFY(away);
            // Even with nothing waiting yet, an erasure is not queued for later: without the
            // server it is refused, and the message has to say that nothing was changed.
            const Result<void> refused = away->eraseExaminee(person.id, true);
            QCOMPARE(refused.error().kind, Kind::Unavailable);
            QVERIFY(refused.error().message.contains(QStringLiteral("Nic nie zostało zmienione")));
            QCOMPARE(away->saveExamination(first).value(), Saved::Queued);
            QCOMPARE(away->saveExamination(second).value(), Saved::Queued);
        }
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location, WithOutbox());
        QVERIFY(opened);
        ExaminationStore& store = *opened.value();
        // (after opening, which offers refused ones again)
        OnOutboxFile(QStringLiteral("UPDATE waiting SET refused = 'odmowa' WHERE id = ?"),
                     {second.id});
        // Of the two waiting examinations the first can be sent and the second is marked refused,
        // so the erasure stops with Locked. The "(1)" in the message counts the one that holds it
        // back.
        const Result<void> held = store.eraseExaminee(person.id, true);
        QCOMPARE(held.error().kind, Kind::Locked);
        QVERIFY(held.error().message.contains(QStringLiteral("(1)")));
        QCOMPARE(store.examineeById(person.id).value(), person);
        // Its creation and the one examination sent; no erasure.
        QCOMPARE(store.countAudit({.examineeId = person.id}).value(), 2);

        // Clearing the mark by hand makes the second examination sendable again, so the same call
        // can now send it and go through.
        OnOutboxFile(QStringLiteral("UPDATE waiting SET refused = NULL"));
        QVERIFY(store.eraseExaminee(person.id, true));
        QCOMPARE(OnOutboxFile(QStringLiteral("SELECT COUNT(*) FROM waiting")).toInt(), 0);
        std::unique_ptr<ExaminationStore> direct = Direct(location);
        QCOMPARE(direct->examineeById(person.id).error().kind, Kind::NotFound);
        // Both examinations reached the server before the person was removed, and both remain
        // there without an examinee: the one sent during the refused attempt and the one sent just
        // now.
        QCOMPARE(direct->countHistory({.unassignedOnly = true}).value(), 2);
        // The person can no longer be looked up, yet a query by sex and age still finds the first
        // examination. What the reference group needs therefore has to outlive the examinee's own
        // record.
        QCOMPARE(direct->reference({.program = first.program, .sex = Sex::Male, .maxAge = 23})
                     .value()
                     .size,
                 1);
    }

    // Follows one station through a whole outage: five examinations stored, the server killed, ten
    // new ones and two repeated ones queued, the server started again. `sent` holds the latest
    // version of each and is the measure of what must be on the server at the end.
    void whatIsSavedWhileTheServerIsAwayReachesItWhenItIsBack() {
        const QString location = NewDatabase("away");
        std::map<QString, Examination> sent;
        Examinee anna =
            MakeExaminee(1, QStringLiteral("A-1"), QStringLiteral("Nowak"), QStringLiteral("Anna"));
        auto thread = std::make_unique<StoreThread>();
        // Both spies are attached before the store is opened, because the first status comes with
        // the opening and is checked below.
        QSignalSpy status(thread.get(), &StoreThread::outboxChanged);
        QSignalSpy changes(thread.get(), &StoreThread::changed);
        // How many changes of each kind were announced, and for which examinations.
        auto announced = [&changes](StoreChange::Kind kind) {
            QStringList ids;
            for (const QList<QVariant>& signal : changes) {
                const StoreChange change = signal.at(0).value<StoreChange>();
                if (change.kind == kind)
                    ids << change.examinationId;
            }
            return ids;
        };
        QVERIFY(OpenOn(*thread, location));
        // Waits for the first status to arrive before comparing it; Last() would return the same
        // default value if none had come at all.
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 10000);
        QCOMPARE(Last(status), OutboxStatus{});
        QVERIFY(Ask<bool>(*thread, [anna](ExaminationStore& s) -> Result<bool> {
            Result<void> r = s.saveExaminee(anna);
            return r ? Result<bool>(true) : Result<bool>(r.error());
        }));
        // Numbers 0, 2 and 4 are saved with details, 1 and 3 without. Number 1 is saved again with
        // details during the outage, which makes it a record with an older version on the server
        // and a newer one waiting.
        for (int n = 0; n < 5; ++n) {
            Examination x = MakeExamination(n, n % 2 == 0, 100);
            QCOMPARE(Save(*thread, x).value(), Saved::Stored);
            sent[x.id] = x;
        }
        // The file exists although nothing has been queued yet, and its mode gives access to its
        // owner alone.
        QVERIFY(QFile::exists(outbox_));
        QCOMPARE(ModeOf(outbox_), mode_t(0600));
        // A change to an examinee carries no examination id, so the one announcement appears as a
        // list with a single empty string.
        QCOMPARE(announced(StoreChange::Kind::ExamineeSaved), QStringList{QString()});
        QCOMPARE(announced(StoreChange::Kind::ExaminationSaved).size(), 5);

        Server().Kill();
        // The save must succeed from the caller's point of view: the answer is Queued, not an
        // error, although the server is gone.
        for (int n = 5; n < 15; ++n) {
            Examination x = MakeExamination(n, true, 100);
            Result<Saved> saved = Save(*thread, x);
            QVERIFY2(saved, qPrintable(saved.error().message));
            QCOMPARE(saved.value(), Saved::Queued);
            sent[x.id] = x;
        }
        QTRY_COMPARE_WITH_TIMEOUT(Last(status).waiting, 10, 10000);
        QVERIFY(Last(status).serverAway);
        QVERIFY(!Last(status).problem.isEmpty());
        // A record already on the server, saved again with its details, and a waiting one
        // saved again and assigned: the latest version of each is what arrives.
        Examination again = MakeExamination(1, true, 100);
        // Number 1 is on the server but not in the outbox, so this adds a row. Number 12, saved
        // again below, already has a row and replaces its own.
        QCOMPARE(Save(*thread, again).value(), Saved::Queued);
        sent[again.id] = again;
        Examination waiting = MakeExamination(12, false, 100);
        QCOMPARE(Save(*thread, waiting).value(), Saved::Queued);
        QVERIFY(Ask<bool>(*thread,
                          [id = waiting.id, who = anna.id](ExaminationStore& s) -> Result<bool> {
                              Result<void> r = s.assignExamination(id, who);
                              return r ? Result<bool>(true) : Result<bool>(r.error());
                          }));
        waiting.examineeId = anna.id;
        sent[waiting.id] = waiting;
        // Eleven rows: the ten new examinations and number 1. Twelve saves were queued in all,
        // since number 12 was saved twice, and that is the number of announcements expected
        // further down.
        QTRY_COMPARE_WITH_TIMEOUT(Last(status).waiting, 11, 10000);
        // Read through the store while the server is away, so the answer comes from the outbox and
        // must already carry the assignment made there.
        QCOMPARE(Ask<Examination>(
                     *thread, [id = waiting.id](ExaminationStore& s) { return s.examination(id); })
                     .value(),
                 waiting);

        // An examinee's change waits for the server, and says so.
        Result<bool> changed = Ask<bool>(*thread, [anna](ExaminationStore& s) -> Result<bool> {
            Examinee e = anna;
            e.notes = QStringLiteral("zmiana");
            Result<void> r = s.saveExaminee(e);
            return r ? Result<bool>(true) : Result<bool>(r.error());
        });
        // Unlike an examination, the change is not queued: the caller gets an error whose text
        // speaks of the examinee, and `anna` stays as she was.
        QCOMPARE(changed.error().kind, Kind::Unavailable);
        QVERIFY(changed.error().message.contains(QStringLiteral("badanego")));

        // The history shows what waits, marked, with the name known when it was queued.
        {
            HistoryModel model(*thread, nullptr, 50);
            // Just the eleven waiting examinations are listed. The server's own, such as numbers 0
            // and 2, cannot be read while it is away.
            QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 11, 10000);
            // The model knows its row count before the rows themselves are loaded, and shows a
            // placeholder until then. Reading the cells without this wait would compare
            // placeholders.
            QTRY_VERIFY_WITH_TIMEOUT(model.data(model.index(0, 0)) != HistoryModel::kPlaceholder,
                                     10000);
            QStringList codes;
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex index = model.index(row, HistoryModel::Code);
                QVERIFY(model.data(index, HistoryModel::WaitingRole).toBool());
                if (model.data(index, HistoryModel::IdRole).toString() == waiting.id)
                    codes << model.data(index).toString();
            }
            QCOMPARE(codes, QStringList{"A-1"});
        }

        // Every version kept and the assignment of a waiting one were announced as such.
        QCOMPARE(announced(StoreChange::Kind::ExaminationQueued).size(), 12);
        QCOMPARE(announced(StoreChange::Kind::ExaminationAssigned), QStringList{waiting.id});

        QVERIFY(Server().Start());
        // Both conditions are needed: an empty outbox and a status that no longer reports the
        // server as away. The allowance is long because the store has to notice by itself that the
        // server is back.
        QTRY_VERIFY_WITH_TIMEOUT(Last(status).waiting == 0 && !Last(status).serverAway, 60000);
        QVERIFY(OnServer(location, sent));
        QCOMPARE(
            Ask<qint64>(*thread, [](ExaminationStore& s) { return s.countHistory({}); }).value(),
            qint64(sent.size()));
        // Each examination that waited is announced once as sent, and never as saved again.
        QStringList sentIds = announced(StoreChange::Kind::ExaminationSent);
        sentIds.sort();
        QStringList waited;
        // Number 1 and numbers 5 to 14, eleven ids in all. This relies on MakeExamination giving
        // the same id for the same number whatever the other arguments are. Both lists are sorted,
        // so the order of sending is not part of the check.
        for (int n : {1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
            waited << MakeExamination(n, true).id;
        waited.sort();
        QCOMPARE(sentIds, waited);
        // Still the five from before the kill; a sent examination must not be announced a second
        // time as saved.
        QCOMPARE(announced(StoreChange::Kind::ExaminationSaved).size(), 5);
    }

    // The kill falls at an unknown point of some save, so a single save may have been committed,
    // rolled back or left unanswered. The test does not try to tell which; it checks that each of
    // the 120 got an answer and is on the server once, in full.
    void aServerKilledInTheMiddleOfSavingLosesNothingAndGetsNothingTwice() {
        const QString location = NewDatabase("killed");
        auto thread = std::make_unique<StoreThread>();
        QSignalSpy status(thread.get(), &StoreThread::outboxChanged);
        QVERIFY(OpenOn(*thread, location));
        constexpr int kSaves = 120;
        std::map<QString, Examination> sent;
        std::map<int, Result<Saved>> answers;
        // All asked for at once: the store's thread saves one after another while the server
        // is killed under it and started again.
        for (int n = 0; n < kSaves; ++n) {
            Examination x = MakeExamination(n, true, 100);
            sent[x.id] = x;
            // Only posts the work and returns, so the loop can ask for all 120 at once. The
            // answers are collected by number while the QTRY waits below run the event loop.
            thread->call<Saved>(
                this, [x](ExaminationStore& s) { return s.saveExamination(x); },
                [&answers, n](Result<Saved> r) { answers.emplace(n, std::move(r)); });
        }
        // The kill waits until the store is well into its work, and the restart until at least 70
        // saves are answered. Saves answered while the server is down can have gone only to the
        // outbox.
        QTRY_VERIFY_WITH_TIMEOUT(answers.size() >= 30, 60000);
        Server().Kill();
        QTRY_VERIFY_WITH_TIMEOUT(answers.size() >= 70, 60000);
        QVERIFY(Server().Start());
        QTRY_COMPARE_WITH_TIMEOUT(int(answers.size()), kSaves, 60000);
        int queued = 0;
        for (const auto& [n, answer] : answers) {
            // An error is not acceptable for any of them, including the save that was under way
            // when the server died; Stored and Queued both are.
            QVERIFY2(answer, qPrintable(answer.error().message + answer.error().detail));
            queued += answer.value() == Saved::Queued;
        }
        // Without a queued save the kill would have missed the saving altogether and the test
        // would prove nothing. The same holds for the status: at least one signal must have
        // reported something waiting, which also makes the wait for zero below meaningful.
        QVERIFY(queued > 0);
        bool sawWaiting = false;
        for (const QList<QVariant>& signal : status)
            sawWaiting = sawWaiting || signal.at(0).value<OutboxStatus>().waiting > 0;
        QVERIFY(sawWaiting);
        QTRY_VERIFY_WITH_TIMEOUT(Last(status).waiting == 0 && !Last(status).serverAway, 60000);
        QVERIFY(OnServer(location, sent));
        // Stimuli: none left over from a save cut short, none twice.
        std::string stimuli;
        QVERIFY(Server().Sql("SELECT COUNT(*) FROM stimulus", "killed", &stimuli));
        // 120 examinations of 100 stimuli each make 12000 rows, followed by the newline that ends
        // the output. A smaller number would mean an incomplete save, a larger one stimuli written
        // twice.
        QCOMPARE(stimuli, std::to_string(kSaves * 100) + "\n");
    }

    // Covers a program that starts without a server, closes with an examination still waiting and
    // is started again later. The database exists but no store has opened it yet, so its tables
    // too have to wait for the first connection.
    void aStationStartedWhileTheServerIsAwayKeepsItsExaminationsUntilItIsBack() {
        const QString location = NewDatabase("late");
        const Examination x = MakeExamination(3, true, 100);
        QVERIFY(Server().Stop());
        {
            // Opening succeeds without a server as long as there is an outbox; the absence shows
            // in the status, not as an error.
            Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, WithOutbox());
            QVERIFY2(store, qPrintable(store.error().message));
            QVERIFY(store.value()->outboxStatus().serverAway);
            QCOMPARE(store.value()->saveExamination(x).value(), Saved::Queued);
            QCOMPARE(store.value()->outboxStatus().waiting, 1);
            QCOMPARE(store.value()->countHistory({}).value(), 1);  // what waits, shown
            QCOMPARE(
                store.value()->forEachTrial({}, [](const TrialRow&) { return true; }).error().kind,
                Kind::Unavailable);  // an export must not pass for complete
        }                            // closed with the examination still waiting
        QVERIFY(Server().Start());
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, WithOutbox());
        QVERIFY(store);
        auto* outbox = store.value().get();
        // The server is up, yet the examination still waits: opening sends nothing by itself, the
        // sending runs from the event loop.
        QCOMPARE(outbox->outboxStatus().waiting, 1);
        QStringList sentIds;
        // Has to be set before the event loop runs again, or the examination could be sent before
        // anyone is listening. The empty first argument leaves status changes unwatched.
        outbox->watchOutbox({}, [&sentIds](const QString& id) { sentIds << id; });
        QTRY_COMPARE_WITH_TIMEOUT(outbox->outboxStatus().waiting, 0, 30000);
        QCOMPARE(sentIds, QStringList{x.id});
        QVERIFY(OnServer(location, {{x.id, x}}));
    }

    // The server answers but does not let this login write, which is different from its being
    // away: the save returns the refusal, the examination is still kept, and it is tried again
    // only when asked.
    void aRefusalIsKeptAndSaidInsteadOfTriedForEver() {
        const QString location = NewDatabase("refusing");
        // The tables have to exist first: GRANT ... ON ALL TABLES covers the tables present at
        // that moment, and the limited login may not create them.
        QVERIFY(Direct(location));  // the tables
        QVERIFY(
            Server().Sql("CREATE ROLE ograniczony LOGIN; GRANT USAGE ON SCHEMA public TO"
                         " ograniczony; GRANT SELECT ON ALL TABLES IN SCHEMA public TO"
                         " ograniczony",
                         "refusing"));
        const QString limited =
            ServerLocation(Server(), QStringLiteral("refusing"), QStringLiteral("ograniczony"));
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(limited, WithOutbox());
        QVERIFY(opened);
        ExaminationStore& store = *opened.value();
        QStringList statusProblems;
        store.watchOutbox(
            [&statusProblems](const OutboxStatus& s) { statusProblems << s.problem; });
        const Examination x = MakeExamination(4, true, 100);
        Result<Saved> saved = store.saveExamination(x);
        QVERIFY(!saved);
        QCOMPARE(saved.error().kind, Kind::Denied);
        const OutboxStatus refused = store.outboxStatus();
        // A refused examination is still a waiting one, so the same row is counted in both
        // numbers.
        QCOMPARE(refused.waiting, 1);
        QCOMPARE(refused.refused, 1);
        QVERIFY(!refused.serverAway);
        QCOMPARE(refused.problem, saved.error().message);
        // Kept, shown in the history, and left alone: nothing retries it meanwhile.
        QCOMPARE(store.countHistory({}).value(), 1);
        QVERIFY(store.historyPage({}, 0, 10).value()[0].waiting);
        // Lets the event loop run for a second and a half, so that a retry planned by the store
        // would have its chance to happen.
        QTest::qWait(1500);
        QCOMPARE(store.outboxStatus().refused, 1);
        // Its stimuli export as the server will export them once it has them.
        auto trials = [&store] {
            // An export that fails gives an empty list rather than a partial one, so the
            // comparison with 100 rows below catches it.
            QList<TrialRow> rows;
            const Result<void> done = store.forEachTrial({}, [&rows](const TrialRow& t) {
                rows << t;
                return true;
            });
            return done ? rows : QList<TrialRow>();
        };
        const QList<TrialRow> waitingTrials = trials();
        QCOMPARE(waitingTrials.size(), 100);

        QVERIFY(
            Server().Sql("GRANT INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO ograniczony;"
                         " GRANT DELETE ON stimulus TO ograniczony",
                         "refusing"));
        // The new rights alone change nothing for a row marked as refused; this call makes it
        // eligible for sending again.
        store.retryRefused();
        QTRY_COMPARE_WITH_TIMEOUT(store.outboxStatus().waiting, 0, 30000);
        QVERIFY(store.outboxStatus().problem.isEmpty());
        QVERIFY(OnServer(location, {{x.id, x}}));
        // The same export now reads from the server and must give equal rows in the same order as
        // it gave from the outbox.
        QCOMPARE(trials(), waitingTrials);
        QVERIFY(!statusProblems.isEmpty());
    }

    // Checks the moment between reading a waiting row and removing it after the send. Table lock,
    // sender and queuing copy are brought into a fixed order by waiting for each one's output, so
    // that the newer version arrives while the older is on its way.
    void aVersionQueuedWhileAnotherCopySendsTheOlderOneIsNotLost() {
        const QString location = NewDatabase("two_copies");
        QVERIFY(Direct(location));  // the tables
        const Examination summary = MakeExamination(5, false, 100);
        const Examination detailed = MakeExamination(5, true, 100);
        std::unique_ptr<OutboxStore> a = Away(location);
        QVERIFY(a);
        QCOMPARE(a->saveExamination(summary).value(), Saved::Queued);

        // B reads the summary and sends it; the server keeps it waiting meanwhile.
        QProcess lock;
        // The helper process holds the lock on the examination table until its input is closed.
        // The line "held" tells that the lock is in place; starting the sender earlier could let
        // it finish before the newer version is queued.
        lock.start(QStringLiteral(TARVOLIN_PROBE),
                   {QStringLiteral("lock-table"), location, QStringLiteral("examination")});
        QVERIFY(lock.waitForReadyRead(30000));
        QCOMPARE(lock.readLine().trimmed(), QByteArray("held"));
        QProcess b;
        b.start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("send"), outbox_, location});
        QVERIFY(b.waitForReadyRead(30000));
        QCOMPARE(b.readLine().trimmed(), QByteArray("sending"));
        // "sending" alone does not show that the server has the request. A lock being waited for
        // does: the sender has then read the summary and is stopped at the table.
        QTRY_VERIFY_WITH_TIMEOUT(Waiting("two_copies") > 0, 20000);
        {
            Result<std::unique_ptr<Outbox>> third = Outbox::open(outbox_, 1000, location);
            QVERIFY(third);
            // The claim is held per outbox file, so another opening of the same file is turned
            // away while the sender works. Queuing is not: the save just below goes through at the
            // same time.
            QVERIFY(!third.value()->claimSending());  // B alone sends
        }
        // A queues the version with the details under the same id, then B's send commits.
        QCOMPARE(a->saveExamination(detailed).value(), Saved::Queued);
        // End of input releases the table. The sender's commit of the summary then goes through,
        // with the version that has the details already lying in the file under the same id.
        lock.closeWriteChannel();
        QVERIFY(lock.waitForFinished(30000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(b.readAll().trimmed(), QByteArray("sent"));

        // Copy A cannot reach the server, so the details can have come only from the sender: after
        // its first send it must have noticed that the row had changed and sent it again instead
        // of deleting it.
        QVERIFY(OnServer(location, {{detailed.id, detailed}}));
        Result<std::unique_ptr<Outbox>> after = Outbox::open(outbox_, 1000, location);
        QVERIFY(after);
        QCOMPARE(after.value()->counts().value().waiting, 0);
        // The sender ended without anyone clearing its claim, and the claim is free again; a
        // crashed copy therefore cannot block sending for the others.
        QVERIFY(after.value()->claimSending());  // gone with the process that held it
    }

    // The server committed a version but its answer was lost, so the examination is also
    // queued: the history, its count and both exports list it once, as it waits.
    void anExaminationOnTheServerAndWaitingIsListedOnce_data() {
        // The two rows differ in what the server holds for number 10: the version that also waits,
        // or an older one without the details.
        QTest::addColumn<bool>("serverHasDetails");
        QTest::newRow("the same version") << true;
        QTest::newRow("a newer version waits") << false;
    }
    void anExaminationOnTheServerAndWaitingIsListedOnce() {
        QFETCH(bool, serverHasDetails);
        // The test function runs once per row against the same server, so each run needs its own
        // database name.
        const QString location =
            NewDatabase(serverHasDetails ? "lost_answer_same" : "lost_answer_newer");
        const Examination waiting = MakeExamination(10, true, 100);
        const Examination other = MakeExamination(11, true, 100);
        {
            std::unique_ptr<ExaminationStore> direct = Direct(location);
            QVERIFY(direct);
            QVERIFY(direct->saveExamination(MakeExamination(10, serverHasDetails, 100)));
            QVERIFY(direct->saveExamination(other));
            std::unique_ptr<OutboxStore> away = Away(location);
            QVERIFY(away);
            // Queued although the server has number 10 already, which leaves the state after a
            // commit whose answer was lost.
            QCOMPARE(away->saveExamination(waiting).value(), Saved::Queued);
        }
        // Asked before anything is sent (no event loop runs meanwhile).
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location, WithOutbox());
        QVERIFY(opened);
        ExaminationStore& store = *opened.value();
        QCOMPARE(store.outboxStatus().waiting, 1);
        for (auto order : {HistoryFilter::Order::NewestFirst, HistoryFilter::Order::OldestFirst}) {
            const HistoryFilter filter{.order = order};
            // Two examinations on the server and one waiting, of which one is shared: 2 and not 3.
            // Both orders are tried, as the waiting rows have to be fitted into the server's
            // either way.
            QCOMPARE(store.countHistory(filter).value(), 2);
            QStringList listed;
            const Result<QList<HistoryRow>> page = store.historyPage(filter, 0, 10);
            QVERIFY(page);
            for (const HistoryRow& row : page.value()) {
                listed << row.id;
                // The shared examination must be shown as waiting, which means that the outbox's
                // row wins over the server's; number 11 is not marked.
                QCOMPARE(row.waiting, row.id == waiting.id);
            }
            listed.sort();
            QStringList expected{waiting.id, other.id};
            expected.sort();
            QCOMPARE(listed, expected);
            QStringList rows;
            QVERIFY(store.forEachHistoryRow(filter, [&rows](const HistoryRow& row) {
                rows << row.id;
                return true;
            }));
            QCOMPARE(rows.size(), 2);
            int examinations = 0;
            QVERIFY(store.forEachExamination(filter, [&examinations](const ExaminationRow&) {
                ++examinations;
                return true;
            }));
            QCOMPARE(examinations, 2);
            QHash<QString, int> trials;
            QVERIFY(store.forEachTrial(filter, [&trials](const TrialRow& t) {
                ++trials[t.examinationId];
                return true;
            }));
            // 100 stimuli, where 200 would mean that the examination was exported once from the
            // server and once from the outbox.
            QCOMPARE(trials.value(waiting.id), 100);
            QCOMPARE(trials.value(other.id), 100);
        }
        // This is the first time the event loop runs since opening. Sending number 10 again must
        // replace the server's version and not add a second one, which OnServer() checks by count
        // and content.
        QTRY_COMPARE_WITH_TIMEOUT(store.outboxStatus().waiting, 0, 30000);
        QVERIFY(OnServer(location, {{waiting.id, waiting}, {other.id, other}}));
    }

    // One unreadable row must neither stop the queue nor be thrown away. The spoiled examination
    // is queued first, so the sound one stands behind it.
    void aRowThatDoesNotDecodeIsSetAsideAndTheOthersAreSent() {
        const QString location = NewDatabase("spoiled_row");
        QVERIFY(Direct(location));
        const Examination spoiled = MakeExamination(6, true, 100);
        const Examination sound = MakeExamination(7, true, 100);
        {
            std::unique_ptr<OutboxStore> away = Away(location);
            QVERIFY(away);
            QCOMPARE(away->saveExamination(spoiled).value(), Saved::Queued);
            QCOMPARE(away->saveExamination(sound).value(), Saved::Queued);
        }
        OnOutboxFile(QStringLiteral("UPDATE waiting SET record = x'00ff' WHERE id = ?"),
                     {spoiled.id});

        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, WithOutbox());
        QVERIFY(store);
        // A row set aside no longer counts as waiting, so the number reaches 0 although the file
        // still holds one row; it is reported in setAside instead.
        QTRY_COMPARE_WITH_TIMEOUT(store.value()->outboxStatus().waiting, 0, 30000);
        QCOMPARE(store.value()->outboxStatus().setAside, 1);
        QVERIFY(OnServer(location, {{sound.id, sound}}));
        QCOMPARE(store.value()->countHistory({}).value(), 1);  // the server's
        QCOMPARE(
            OnOutboxFile(QStringLiteral("SELECT COUNT(*) FROM waiting WHERE id = ?"), {spoiled.id})
                .toInt(),
            1);  // kept for whoever can mend it
    }

    // A report printed while the server is away still leaves its row: it waits here with the
    // moment and the people of the action, not those of its sending, and goes once.
    void anAuditRowOfAnActionWhileTheServerIsAwayWaitsAndGoesOnce() {
        const QString location = NewDatabase("audit_away");
        QVERIFY(Direct(location));
        const Examination x = MakeExamination(4, true, 100);
        // Only the moment is used: it is taken after the action and before any sending, as an
        // upper limit for the moment stored on the server.
        AuditRow kept;
        {
            std::unique_ptr<OutboxStore> away = Away(location);
            QVERIFY(away);
            // Set before the actions, because the row keeps the station and examiner of the time
            // of the action. The store that sends it later is given no actor at all.
            away->setActor({QStringLiteral("Stanowisko 2"), QStringLiteral("ewa")});
            QCOMPARE(away->saveExamination(x).value(), Saved::Queued);
            QVERIFY(away->appendAudit(QString::fromLatin1(audit::kReportPrinted), x.id, QString()));
            // Audit rows are counted apart from examinations, so one of each waits here and
            // neither number is 2.
            QCOMPARE(away->outboxStatus().auditWaiting, 1);
            QCOMPARE(away->outboxStatus().waiting, 1);
            kept.moment = Moment::now();
        }
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, WithOutbox());
        QVERIFY(store);
        // sendNow() is called on the outbox store itself, to send at a known moment without
        // waiting for the event loop. The cast throws if OpenStore() returned another kind of
        // store.
        auto& outbox = dynamic_cast<OutboxStore&>(*store.value());
        QVERIFY(outbox.sendNow());
        QCOMPARE(outbox.outboxStatus().auditWaiting, 0);
        QVERIFY(outbox.sendNow());  // nothing left to send twice

        std::unique_ptr<ExaminationStore> direct = Direct(location);
        QVERIFY(direct);
        const QList<AuditRow> rows =
            direct->auditPage({.examiner = QStringLiteral("ewa")}, 0, 10).value();
        // Two sends and still one row under this examiner. The total of 2 checked at the end
        // includes the row the server has for the examination itself.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().action, QStringLiteral("report_printed"));
        QCOMPARE(rows.front().examinationId, x.id);
        QCOMPARE(rows.front().station, QStringLiteral("Stanowisko 2"));
        QCOMPARE(rows.front().serverRole, QStringLiteral("postgres"));  // the sender's login
        QVERIFY(rows.front().moment.utcMs <= kept.moment.utcMs);  // the action's, not sending's
        QCOMPARE(direct->countAudit({}).value(), 2);              // and the examination's own row
    }

    // One outbox file serves a station that is started with one database and then with another.
    // The examination must stay in the file during the first run, and be reported, rather than go
    // to whichever server happens to answer.
    void anExaminationGoesOnlyToTheDatabaseItWasSavedFor() {
        const QString meant = NewDatabase("meant_for");
        const QString other = NewDatabase("started_with");
        QVERIFY(Direct(meant));
        QVERIFY(Direct(other));
        const Examination x = MakeExamination(8, true, 100);
        {
            std::unique_ptr<OutboxStore> away = Away(meant);
            QVERIFY(away);
            QCOMPARE(away->saveExamination(x).value(), Saved::Queued);
        }
        {
            Result<std::unique_ptr<ExaminationStore>> store = OpenStore(other, WithOutbox());
            QVERIFY(store);
            auto& outbox = dynamic_cast<OutboxStore&>(*store.value());
            // Succeeds because there is nothing to send to this database; an examination meant for
            // another one is not a failure.
            QVERIFY(outbox.sendNow());  // nothing of its own waits
            const OutboxStatus status = outbox.outboxStatus();
            QCOMPARE(status.waiting, 0);
            // Counted apart from `waiting` and left out of the history below, while elsewhereTo
            // names the location it waits for, so a user can be told where to connect.
            QCOMPARE(status.elsewhere, 1);
            QCOMPARE(status.elsewhereTo, QStringList{meant});
            QCOMPARE(outbox.countHistory({}).value(), 0);
        }
        QVERIFY(OnServer(other, {}));

        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(meant, WithOutbox());
        QVERIFY(store);
        QTRY_COMPARE_WITH_TIMEOUT(store.value()->outboxStatus().waiting, 0, 30000);
        // Seen from its own database the same row was an ordinary waiting one, and it is gone from
        // the file once sent.
        QCOMPARE(store.value()->outboxStatus().elsewhere, 0);
        QVERIFY(OnServer(meant, {{x.id, x}}));
    }

    // The old table has no column for a destination. Such rows cannot say where they belong, so
    // they take the first database the outbox is opened with, and opening has to upgrade the file
    // before sending from it.
    void anOutboxFromBeforeDestinationsGoesToTheFirstServerOpened() {
        const QString location = NewDatabase("old_outbox");
        QVERIFY(QDir().mkpath(QFileInfo(outbox_).path()));
        const Examination x = MakeExamination(9, true, 100);
        // The file as the previous version of the program left it.
        for (const char* sql :
             {"CREATE TABLE outbox_version (version INTEGER NOT NULL)",
              "INSERT INTO outbox_version (version) VALUES (1)",
              "CREATE TABLE waiting (seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE,"
              " record BLOB NOT NULL, examinee_id TEXT, examinee_code TEXT NOT NULL,"
              " surname TEXT NOT NULL, given_names TEXT NOT NULL, station TEXT NOT NULL,"
              " program INTEGER NOT NULL, finished_ms BIGINT NOT NULL,"
              " finished_date TEXT NOT NULL, queued_ms BIGINT NOT NULL, refused TEXT)"})
            OnOutboxFile(QString::fromLatin1(sql));
        // The six bound values fill id, record, station, program and the two forms of the
        // finishing time; the empty strings stand for an examination without an examinee, and
        // examinee_id and refused stay NULL.
        OnOutboxFile(QStringLiteral("INSERT INTO waiting (id, record, examinee_code, surname,"
                                    " given_names, station, program, finished_ms,"
                                    " finished_date, queued_ms) VALUES (?, ?, '', '', '', ?, ?,"
                                    " ?, ?, 1)"),
                     {x.id, EncodeExamination(x), x.station, x.program, x.finished.utcMs,
                      x.finished.localDate().toString(Qt::ISODate)});
        // OnOutboxFile() reports no errors, so this count is what shows that the tables were
        // created and the row inserted.
        QCOMPARE(OnOutboxFile(QStringLiteral("SELECT COUNT(*) FROM waiting")).toInt(), 1);

        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, WithOutbox());
        QVERIFY2(store, qPrintable(store.error().message));
        QTRY_COMPARE_WITH_TIMEOUT(store.value()->outboxStatus().waiting, 0, 30000);
        QVERIFY(OnServer(location, {{x.id, x}}));
        QCOMPARE(OnOutboxFile(QStringLiteral("SELECT MAX(version) FROM outbox_version")).toInt(),
                 2);
    }

    // The outbox file is versioned as the database is: a file of today's shape or older is
    // brought up to date and stays open to the programs that made it (they read `version`
    // alone); a newer one is used as it is when this program can, or refused naming the
    // version that can, and left as it was.
    void outboxFilesOfOtherVersions_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("current");  // 0: no such column yet
        QTest::addColumn<QString>("compatibleFrom");
        QTest::addColumn<QString>("refusedNaming");  // "" when it opens
        QTest::addColumn<int>("versionAfter");
        QTest::addColumn<int>("currentAfter");
        // `version` stays 2, so an older program that reads that column alone still opens the
        // file, while the missing `current_version` is added and set to 4.
        QTest::newRow("version 2, before what a program needs was kept")
            << 2 << 0 << QString() << QString() << 2 << 4;
        // The file is ahead of this program, 5 against 4, but is marked as usable from 1.0. It
        // opens, and the 5 must not be lowered to 4.
        QTest::newRow("newer, only added what this program need not know")
            << 2 << 5 << QStringLiteral("1.0") << QString() << 2 << 5;
        // Refused, with the 1.7 from the file named as the version needed; both numbers must be
        // found unchanged afterwards.
        QTest::newRow("newer, needs a newer program")
            << 5 << 5 << QStringLiteral("1.7") << QStringLiteral("1.7") << 5 << 5;
    }
    void outboxFilesOfOtherVersions() {
        QFETCH(int, version);
        QFETCH(int, current);
        QFETCH(QString, compatibleFrom);
        QFETCH(QString, refusedNaming);
        QFETCH(int, versionAfter);
        QFETCH(int, currentAfter);
        QVERIFY(QDir().mkpath(QFileInfo(outbox_).path()));
        // No server is contacted in this test: the location only marks where the examination
        // belongs, and has to be the same at both openings for find() to be asked about its own
        // row.
        const QString location = QStringLiteral("postgresql://u@%2Ftmp/gdzies");
        const Examination x = MakeExamination(11, true, 100);
        {
            // A file of version 2 as the program made it, with one examination waiting.
            Result<std::unique_ptr<Outbox>> made = Outbox::open(outbox_, 1000, location);
            QVERIFY(made);
            WaitingExamination w;
            w.examination = x;
            QVERIFY(made.value()->put(w));
        }
        // The file was just made in today's shape. Its version table is replaced by hand with what
        // the data row describes, while the waiting examination stays in place.
        OnOutboxFile(QStringLiteral("DROP TABLE outbox_version"));
        if (current == 0)  // nor had it a queue of audit rows
            OnOutboxFile(QStringLiteral("DROP TABLE waiting_audit"));
        // With current at 0 the table gets the single column of the older shape; otherwise it has
        // all three, and the insert below has to match the number of columns.
        OnOutboxFile(current == 0 ? QStringLiteral("CREATE TABLE outbox_version (version INTEGER)")
                                  : QStringLiteral("CREATE TABLE outbox_version (version INTEGER,"
                                                   " current_version INTEGER,"
                                                   " compatible_from TEXT)"));
        if (current == 0)
            OnOutboxFile(QStringLiteral("INSERT INTO outbox_version VALUES (?)"), {version});
        else
            OnOutboxFile(QStringLiteral("INSERT INTO outbox_version VALUES (?, ?, ?)"),
                         {version, current, compatibleFrom});

        Result<std::unique_ptr<Outbox>> box = Outbox::open(outbox_, 1000, location);
        if (refusedNaming.isEmpty()) {
            QVERIFY2(box, qPrintable(box.error().message));
            Result<std::optional<WaitingExamination>> found = box.value()->find(x.id);
            // Two separate checks: the lookup itself succeeded, and it found a row. A missing id
            // would give a successful but empty answer.
            QVERIFY(found && found.value());
            QCOMPARE(found.value()->examination, x);
        } else {
            QVERIFY(!box);
            QCOMPARE(box.error().kind, Kind::NewerSchema);
            QCOMPARE(box.error().needsVersion, refusedNaming);
            // The text must name the version to install and mention the waiting examinations,
            // since those are what the user cannot send until then.
            QVERIFY2(box.error().message.contains(QStringLiteral("wersja ") + refusedNaming) &&
                         box.error().message.contains(QStringLiteral("oczekujących")),
                     qPrintable(box.error().message));
        }
        // Assigning an error destroys the outbox that the result owned, if there was one, and so
        // closes its file.
        box = StoreError::of(Kind::Failed);  // closed before it is read by hand
        QCOMPARE(OnOutboxFile(QStringLiteral("SELECT MAX(version) FROM outbox_version")).toInt(),
                 versionAfter);
        QCOMPARE(
            OnOutboxFile(QStringLiteral("SELECT MAX(current_version) FROM outbox_version")).toInt(),
            currentAfter);
        // The examination is still in the file in all three cases, including the one where opening
        // was refused.
        QCOMPARE(OnOutboxFile(QStringLiteral("SELECT COUNT(*) FROM waiting")).toInt(), 1);
    }

    // A file that is not a database must not be replaced by a fresh outbox, since it may be a
    // damaged one that held examinations. SQLite looks at a file's contents at the first access
    // rather than on opening it, so the store has to read from it to answer Corrupt.
    void anOutboxThatIsNotOneIsRefusedAtOpening() {
        const QString location = NewDatabase("spoiled");
        QVERIFY(QDir().mkpath(QFileInfo(outbox_).path()));
        QFile file(outbox_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, WithOutbox());
        QVERIFY(!store);
        QCOMPARE(store.error().kind, Kind::Corrupt);
        // The length shows that the file was neither emptied nor extended by the attempt.
        QCOMPARE(file.size(), 4096);  // left as it was
    }
};

// Runs the tests under a QCoreApplication, which gives the waits above their event loop without
// needing a display. The moc output is included because a Q_OBJECT class defined in a source file
// has no header to generate it from.
QTEST_GUILESS_MAIN(OutboxTest)
#include "OutboxTest.moc"
