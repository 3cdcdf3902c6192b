// The database file itself: created private, migrated once, and refused without a change
// when it is not a usable database of ours. Some cases need a second process: one that
// holds the write lock, one that runs as another user (files root could read anyway), one
// that is killed in the middle of saving.

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/Schema.h"

using namespace tarvolin::records;
using namespace tarvolin::records::samples;

// Lets the data tables below carry an error kind as a column: addColumn and QFETCH pass it through
// the metatype system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tarvolin::records::StoreError::Kind)

namespace {

// Serves as both user id and group id for the probe when these tests run as root, since root
// passes permission checks that would stop another id.
constexpr uid_t kNobody = 65534;

// Uses lstat, so a symbolic link is judged by itself and not by its target. A path that cannot be
// examined gives 0, the same value as a file without permission bits.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
    // regular file's 0100600 becomes 0600.
    return st.st_mode & 07777;
}

// Every entry of a folder tree with its kind and, for files, its bytes.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    std::map<QString, QByteArray> entries;
    QDir dir(folder);
    // System brings in pipes and Hidden brings in dot files, so a stray file left beside the
    // database, such as a journal, also changes the map.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink()) {
            // A subfolder is recorded by name alone; its contents play no part in the comparison.
            entries[info.fileName()] = "folder";
        } else if (info.isFile()) {
            QFile file(info.filePath());
            entries[info.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "unread";
        } else {
            // Pipes end up here and are never opened, because opening one for reading would wait
            // for a writer.
            entries[info.fileName()] = "other";
        }
    }
    return entries;
}

// A raw connection, for looking at and spoiling a database behind the store's back.
class Raw {
public:
    // Qt keeps connections in one registry for the whole process, and adding a name again replaces
    // the earlier connection. The counter gives each object its own name, raw-1, raw-2 and so on.
    explicit Raw(const QString& path) : name_(QStringLiteral("raw-%1").arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // The result is not looked at here; a connection that did not open shows up as "error"
        // from ask().
        db.open();
    }
    ~Raw() {
        // Passing false fetches the connection without reopening it. The temporary handle is gone
        // at the end of this statement, which removeDatabase needs: it must find no handle still
        // in use.
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // Gives the first column of the first row, an invalid QVariant when the statement yields no
    // row (an UPDATE, for example), and the text "error" when it fails. Read as a number, that
    // text is 0, so a comparison with 40 still fails.
    QVariant ask(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql))
            return QStringLiteral("error");
        return q.next() ? q.value(0) : QVariant();
    }

private:
    static inline int count_ = 0;
    QString name_;
};

// A copy of the probe that another user can run: the build folder may lie below one only
// its owner may enter (root's home, a private temporary folder).
QString ProbeForAnyone() {
    // Both statics are set up on the first call, the folder before the copy that goes into it. The
    // folder lives until the process ends, so later calls reuse the same copy.
    static QTemporaryDir folder;
    static const QString copy = [] {
        const QString to = folder.filePath(QStringLiteral("records_probe"));
        // QTemporaryDir makes its folder for the owner alone, so the folder needs 0755 as well as
        // the program. A step that fails skips the rest and leaves an empty string, which
        // ProbeOpen reports in words.
        if (!folder.isValid() || !QFile::copy(QStringLiteral(TARVOLIN_PROBE), to) ||
            ::chmod(QFile::encodeName(folder.path()).constData(), 0755) != 0 ||
            ::chmod(QFile::encodeName(to).constData(), 0755) != 0)
            return QString();
        return to;
    }();
    return copy;
}

// Opens the store at `path` in a probe process (as another user when this one is root).
QString ProbeOpen(const QString& path, bool asAnotherUser) {
    QProcess probe;
    QString program = QStringLiteral(TARVOLIN_PROBE);
    // An ordinary user is already bound by file modes, so only root has to change identity and
    // needs the copied program.
    if (asAnotherUser && ::geteuid() == 0) {
        program = ProbeForAnyone();
        if (program.isEmpty())
            return QStringLiteral("no copy of the probe");
        // Runs in the child between fork and exec, so it may use plain system calls only. Groups
        // go first, then the group id, and the user id last, because giving up root also gives up
        // the right to change the others.
        probe.setChildProcessModifier([] {
            ::setgroups(0, nullptr);
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
        });
    }
    probe.start(program, {QStringLiteral("open"), path});
    // A probe that hangs, crashes or does not start leaves text that matches no expected kind, so
    // the caller's comparison fails without a separate check here.
    probe.waitForFinished(30000);
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
}

// The number of the enumerator as text, the form in which the probe's answer is compared.
QString KindText(StoreError::Kind kind) {
    return QString::number(static_cast<int>(kind));
}

}  // namespace

// QtTest calls init and cleanup around each test function and each data row, so every case starts
// in an empty folder of its own. Most cases put a file in place, call OpenStore on it and check
// both the result and what is left on disk.
class FileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;

    QString PathIn(const QString& name) const { return dir_->filePath(name); }

    // A database of ours with two examinations in it, closed again.
    void MakeDatabase(const QString& path) {
        // The store closes when this function returns. A failing QVERIFY leaves only this helper,
        // not the test that called it; the failure is still recorded.
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
        QVERIFY(store);
        // The flag decides whether the examination has its details, so the database holds one of
        // each form.
        QVERIFY(store.value()->saveExamination(MakeExamination(1, true)));
        QVERIFY(store.value()->saveExamination(MakeExamination(2, false)));
    }

private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        // Leave the folder removable whatever a test did to its modes.
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwx"), dir_->path()});
        dir_.reset();
    }

    void aNewDatabaseIsPrivateAndAtTheCurrentVersion_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("emptyFileFirst");
        QTest::newRow("in folders that do not exist yet") << "a/b/tarvolin.db" << false;
        QTest::newRow("an empty file someone made") << "tarvolin.db" << true;
    }
    void aNewDatabaseIsPrivateAndAtTheCurrentVersion() {
        QFETCH(QString, name);
        QFETCH(bool, emptyFileFirst);
        const QString path = PathIn(name);
        if (emptyFileFirst) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Nothing may depend on the umask to keep the files private.
        const mode_t umask = ::umask(0);
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
        QVERIFY(store);
        QVERIFY(store.value()->saveExamination(MakeExamination(1, true)));
        ::umask(umask);

        // Checked while the store is still open, because SQLite normally removes the -wal and -shm
        // files when the last connection closes. The save above makes sure there was a write to
        // create them.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QVERIFY2(QFile::exists(path + QLatin1String(suffix)), suffix);
            QCOMPARE(ModeOf(path + QLatin1String(suffix)), mode_t(0600));
        }
        // Both folders made on the way must be private, not just the innermost. In the other case
        // the database lies directly in the temporary folder, which existed before.
        if (!emptyFileFirst) {
            QCOMPARE(ModeOf(PathIn(QStringLiteral("a"))), mode_t(0700));
            QCOMPARE(ModeOf(PathIn(QStringLiteral("a/b"))), mode_t(0700));
        }
        store.value().reset();

        Raw raw(path);
        QCOMPARE(raw.ask(QStringLiteral("SELECT current_version FROM schema_version")).toInt(),
                 kSchemaVersion);
        // WAL mode is stored in the database file, so a fresh raw connection sees what the store
        // chose.
        QCOMPARE(raw.ask(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // The one saved examination has its details, which come to 40 rows.
        QCOMPARE(raw.ask(QStringLiteral("SELECT COUNT(*) FROM stimulus")).toInt(), 40);
    }

    void theDefaultDatabaseIsTheUsersOwnOnFirstStart() {
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(PathIn(QStringLiteral("dane"))));
        const QString location = DefaultDatabaseLocation();
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
        // Put back before the first check: a failing QCOMPARE returns at once and would leave the
        // changed variable to the tests that follow.
        qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(location, PathIn(QStringLiteral("dane/Tarvolin/tarvolin.db")));
        QVERIFY(store);
        QCOMPARE(ModeOf(PathIn(QStringLiteral("dane/Tarvolin"))), mode_t(0700));
        QCOMPARE(ModeOf(location), mode_t(0600));
    }

    void aMissingDatabaseIsNotCreatedWhenOnlyAnExistingOneWillDo() {
        const QString path = PathIn(QStringLiteral("a/tarvolin.db"));
        Result<std::unique_ptr<ExaminationStore>> missing =
            OpenStore(path, {.createMissing = false});
        QVERIFY(!missing);
        QCOMPARE(missing.error().kind, StoreError::Kind::NotFound);
        // Not even the folder "a" may have been made on the way to the refusal.
        QVERIFY(Snapshot(dir_->path()).empty());

        MakeDatabase(path);
        Result<std::unique_ptr<ExaminationStore>> existing =
            OpenStore(path, {.createMissing = false});
        QVERIFY(existing);
        QCOMPARE(existing.value()->countHistory({}).value(), 2);
    }

    void reopeningKeepsTheRecordsAndMakesAnOpenFilePrivate() {
        const QString path = PathIn(QStringLiteral("tarvolin.db"));
        MakeDatabase(path);
        // Widens the file from the 0600 it was created with, so the mode checked below can only
        // come from opening it again.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
        QVERIFY(store);
        QCOMPARE(ModeOf(path), mode_t(0600));
        QCOMPARE(store.value()->countHistory({}).value(), 2);
        // The sample is built again from the same arguments, so this compares the whole record
        // after a round trip through the file.
        QCOMPARE(store.value()->examination(MakeExamination(1, true).id).value(),
                 MakeExamination(1, true));
    }

    void refusedDatabasesAreLeftAsTheyWere_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::newRow("text, not a database") << "text" << StoreError::Kind::Corrupt;
        QTest::newRow("a header and nothing more") << "header" << StoreError::Kind::Corrupt;
        QTest::newRow("damaged pages") << "damaged" << StoreError::Kind::Corrupt;
        QTest::newRow("another program's database") << "foreign" << StoreError::Kind::Foreign;
        QTest::newRow("a newer schema version") << "newer" << StoreError::Kind::NewerSchema;
        QTest::newRow("a folder") << "folder" << StoreError::Kind::Unreadable;
        QTest::newRow("a named pipe") << "fifo" << StoreError::Kind::Unreadable;
        // A regular file stands where the path needs a folder, so nothing can be created there.
        QTest::newRow("below a file") << "below a file" << StoreError::Kind::ReadOnly;
    }
    void refusedDatabasesAreLeftAsTheyWere() {
        QFETCH(QString, what);
        QFETCH(StoreError::Kind, kind);
        QString path = PathIn(QStringLiteral("tarvolin.db"));
        if (what == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < 200; ++i)
                file.write("Nazwisko;Imię;Kod\n");
        } else if (what == QLatin1String("header") || what == QLatin1String("damaged")) {
            MakeDatabase(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (what == QLatin1String("header")) {
                // SQLite's header takes the first 100 bytes, so the file still begins like a
                // database but its first page is cut short.
                QVERIFY(file.resize(100));
            } else {
                // Everything after the first page (the table list) is overwritten.
                file.seek(4096);
                // The length stays the same and only the content is spoiled: in a file of 40960
                // bytes, 36864 are overwritten.
                const qint64 rest = file.size() - 4096;
                QVERIFY(rest > 0);
                file.write(QByteArray(rest, char(0xA5)));
            }
        } else if (what == QLatin1String("foreign")) {
            // A valid SQLite database, but with a table that is not the store's and without a
            // schema_version table.
            Raw raw(path);
            raw.ask(QStringLiteral("CREATE TABLE patients (name TEXT)"));
        } else if (what == QLatin1String("newer")) {
            MakeDatabase(path);
            Raw raw(path);
            raw.ask(
                QStringLiteral("UPDATE schema_version SET version = %1").arg(kSchemaVersion + 1));
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (what == QLatin1String("fifo")) {
            // A plain open for reading would wait here for a writer, so the refusal also has to
            // come without hanging.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (what == QLatin1String("below a file")) {
            QFile file(PathIn(QStringLiteral("plik")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            path = PathIn(QStringLiteral("plik/tarvolin.db"));
        }
        // By now the QFile or Raw of the chosen branch has gone out of scope, so buffered bytes
        // are on disk and belong to the picture taken before opening.
        const auto before = Snapshot(dir_->path());

        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path, {.busyTimeoutMs = 200});
        QVERIFY(!store);
        QCOMPARE(store.error().kind, kind);
        QVERIFY(!store.error().message.isEmpty());
        // Besides changed bytes, this catches side files that a refused open left in the folder.
        QVERIFY(Snapshot(dir_->path()) == before);
    }

    // Each row leaves either the file or the folder wide open, so the expected kind can come only
    // from the other. The open ones are 0666 and 0777 because the probe may run as a user who is
    // not the owner.
    void filesThisUserMayNotWriteAreRefused_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::newRow("unreadable file") << 0 << 0777 << StoreError::Kind::Unreadable;
        QTest::newRow("read-only file") << 0444 << 0777 << StoreError::Kind::ReadOnly;
        QTest::newRow("read-only folder") << 0666 << 0555 << StoreError::Kind::ReadOnly;
        QTest::newRow("a folder it cannot enter") << 0666 << 0 << StoreError::Kind::Unreadable;
    }
    void filesThisUserMayNotWriteAreRefused() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(StoreError::Kind, kind);
        // The probe runs as another user when this one is root, who could write anyway.
        QTemporaryDir outer;
        // The temporary folder starts out closed to others. Without this the probe would be
        // stopped here and not at the mode being tested.
        QVERIFY(::chmod(QFile::encodeName(outer.path()).constData(), 0755) == 0);
        const QString folder = outer.filePath(QStringLiteral("baza"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/tarvolin.db");
        MakeDatabase(path);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        // With mode 0 its owner could not list the folder and the snapshot would be empty, so it
        // is opened for the listing and then given the tested mode again.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        const auto before = Snapshot(folder);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);

        QCOMPARE(ProbeOpen(path, true), KindText(kind));

        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(Snapshot(folder) == before);
        // A successful open narrows the file to 0600; a refused one must leave the mode alone.
        QCOMPARE(ModeOf(path), mode_t(fileMode));
    }

    void aDatabaseHeldByAnotherProgramIsLockedNotBroken() {
        const QString path = PathIn(QStringLiteral("tarvolin.db"));
        MakeDatabase(path);
        // Opened before the lock is taken, so the test covers both a store already in use and one
        // that comes too late.
        Result<std::unique_ptr<ExaminationStore>> early = OpenStore(path, {.busyTimeoutMs = 200});
        QVERIFY(early);

        QProcess holder;
        holder.start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("hold"), path});
        // Waiting for the probe's line makes sure the lock is held before the next open; otherwise
        // the two processes would race.
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        Result<std::unique_ptr<ExaminationStore>> late = OpenStore(path, {.busyTimeoutMs = 200});
        QVERIFY(!late);
        QCOMPARE(late.error().kind, StoreError::Kind::Locked);
        Result<void> saved = early.value()->saveExamination(MakeExamination(3, true));
        QVERIFY(!saved);
        QCOMPARE(saved.error().kind, StoreError::Kind::Locked);
        // Reading goes on meanwhile.
        QCOMPARE(early.value()->countHistory({}).value(), 2);

        // Closing its standard input tells the probe to let go of the lock and end.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        // The same save that was refused now succeeds on the same store, so the refusal left it
        // usable, and the count rises from 2 to 3.
        QVERIFY(early.value()->saveExamination(MakeExamination(3, true)));
        QCOMPARE(early.value()->countHistory({}).value(), 3);
        QVERIFY(OpenStore(path));
    }

    void aSaveKilledAtAnyInstantLeavesWholeRecords() {
        const QString path = PathIn(QStringLiteral("tarvolin.db"));
        // Creates the database and closes it again within the statement, so the kills hit saving
        // and not the first setup.
        QVERIFY(OpenStore(path));
        for (int round = 0; round < 6; ++round) {
            // Each round saves from examination 0 again: replacing records is killed too.
            QProcess saver;
            saver.start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("save-loop"), path});
            QVERIFY(saver.waitForReadyRead(30000));
            QCOMPARE(saver.readLine().trimmed(), QByteArray("saving"));
            // Waits 100 to 499 ms, so the kill lands at a different point of the loop each time.
            QTest::qSleep(100 + QRandomGenerator::global()->bounded(400));
            saver.kill();
            QVERIFY(saver.waitForFinished(30000));
            // Shows that the probe was still running when killed; one that had ended by itself
            // would report a normal exit.
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
        }

        {
            // The block closes the raw connection before the store opens the same file.
            Raw raw(path);
            QCOMPARE(raw.ask(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
        }
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
        QVERIFY(store);
        const qint64 count = store.value()->countHistory({}).value();
        // Without at least one record the loop below would check nothing and pass.
        QVERIFY(count > 0);
        qint64 stimuli = 0;
        // Saves run in order, so the records are examinations 0 .. count-1, each in one of
        // the two forms it was saved in, whole.
        for (int n = 0; n < count; ++n) {
            Result<Examination> x = store.value()->examination(IdFor("examination", n));
            QVERIFY2(x, qPrintable(QString::number(n)));
            // Either form may have been the last one saved, so the record itself tells which
            // sample to rebuild and compare with.
            const bool withDetails = x.value().details.has_value();
            QCOMPARE(x.value(), MakeExamination(n, withDetails, 100));
            stimuli += withDetails ? 100 : 0;
        }
        qint64 trials = 0;
        // The callback counts a row and returns true to go on. Three records, two of them with
        // details, must give exactly 200 rows: more would be left over from a replaced record,
        // fewer would be lost.
        QVERIFY(
            store.value()->forEachTrial({}, [&trials](const TrialRow&) { return ++trials, true; }));
        QCOMPARE(trials, stimuli);
    }
};

// Written out instead of using a QtTest macro so that the application name is set before any test
// runs; the default database path is expected to contain it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tarvolin"));  // as the program names itself
    FileTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "FileTest.moc"
