// The real tarvolin-norms over a real SQLite file filled through the store: a table imported,
// listed, exported back to the same file, chosen and removed; a faulty file refused whole with
// one line; a table built from stored examinations; and its command-line mistakes.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

#include "records/ExaminationStore.h"
#include "tarvolin/Version.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

namespace {

const QByteArray kTable =
    "table,program,measure,sex,age_from,age_to,scale,score,raw_from,raw_to\r\n"
    "kobiety 25-39,2,median_rt,female,25,39,sten,8,0,0.29\r\n"
    "kobiety 25-39,2,median_rt,female,25,39,sten,5,0.3,0.41\r\n"
    "kobiety 25-39,2,errors,,,,sten,6,0,2\r\n";

// An exit of -1 means that the tool did not start, did not finish in time or crashed, so it can
// never pass for one of the codes the tests expect: 0, 1 or 2.
struct Ran {
    int exit = -1;
    QByteArray out;
    QByteArray err;
};

}  // namespace

// Every test runs the built program as a separate process and judges it by exit code, standard
// output and standard error. Qt Test calls init() before each test and each data row, which gives
// it a new folder with an empty database. Runs within one test share nothing but the files in that
// folder, so what one run stored is visible to the next only through the database. Work that is
// refused exits with 1, a mistake on the command line with 2.
class NormsToolTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Lies inside dir_, so it is valid only after init() and goes away with that folder.
    QString database_;

    QString Path(const char* name) const { return dir_->filePath(QString::fromUtf8(name)); }

    // Puts --database in front of the arguments unless withDatabase is false; then the test names
    // its own database or does without one. Blocks until the tool ends.
    Ran Norms(QStringList arguments, bool withDatabase = true) {
        if (withDatabase)
            arguments = QStringList{QStringLiteral("--database"), database_} + arguments;
        QProcess p;
        // Starts from the full environment, so the program still finds its libraries, then moves
        // the per-user folders into dir_ to keep a run from depending on the settings of whoever
        // runs the tests.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_->filePath(QStringLiteral("data")));
        p.setProcessEnvironment(env);
        // The arguments go as a list with no shell between, so a name with a space, such as
        // "kobiety 25-39", arrives as one argument.
        p.start(QStringLiteral(TARVOLIN_NORMS), arguments);
        // Also false when the program could not be started. The default Ran then carries -1 and
        // empty output.
        if (!p.waitForFinished(60'000))
            return {};
        // exitCode() means something only after a normal exit, so a crash is turned into -1; what
        // the tool printed before it is kept.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // Returns the path, so a call can stand right in an argument list, or an empty string if the
    // file could not be written in full. The file is closed on return, which flushes it before the
    // tool starts reading.
    QString Write(const char* name, const QByteArray& bytes) {
        QFile f(Path(name));
        // Opened without the Text flag, so the CRLF line ends reach the disk unchanged on any
        // platform.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return f.fileName();
    }

    // One newline in all, and that at the end, proves a single complete line. A failed check
    // returns from this helper only: the test is marked as failed but its remaining lines still
    // run.
    static void OneLine(const Ran& ran, const char* containing) {
        QVERIFY2(ran.err.startsWith("tarvolin-norms: ") && ran.err.count('\n') == 1 &&
                     ran.err.endsWith('\n'),
                 ran.err.constData());
        QVERIFY2(QString::fromUtf8(ran.err).contains(QString::fromUtf8(containing)),
                 ran.err.constData());
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        database_ = Path("tarvolin.db");
        // The store lives only until the end of this statement, so it is closed before the tool
        // opens the same file.
        QVERIFY(OpenStore(database_));  // an empty database, as the window leaves it
    }

    void importListExportUseRemove() {
        const Ran imported = Norms({QStringLiteral("--import"), Write("t.csv", kTable)});
        QCOMPARE(imported.exit, 0);
        // The first table of a program is put in use by the import itself, hence "w użyciu" here
        // and its absence when a second table of program 2 arrives below.
        QCOMPARE(QString::fromUtf8(imported.out),
                 QStringLiteral("Dodano kobiety 25-39: program 2, sten, 3 pasma, w użyciu\n"));
        QVERIFY(imported.err.isEmpty());

        // The same file out again, to standard output and to a private file.
        const Ran exported = Norms({QStringLiteral("--export"), QStringLiteral("kobiety 25-39")});
        QCOMPARE(exported.exit, 0);
        QCOMPARE(exported.out, kTable);
        QCOMPARE(Norms({QStringLiteral("--export"), QStringLiteral("kobiety 25-39"),
                        QStringLiteral("--out"), Path("out.csv")})
                     .exit,
                 0);
        QFile out(Path("out.csv"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), kTable);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(out.fileName()).constData(), &st), 0);
        // The mask strips the file type bits from st_mode; 0600 leaves reading and writing to the
        // owner alone.
        QCOMPARE(st.st_mode & 0777, 0600u);

        // A second table of the program is not in use until chosen.
        QByteArray other = kTable;
        // Replaces the name in all three rows, so the result is one whole table under another
        // name, still for program 2.
        other.replace("kobiety 25-39", "druga");
        QCOMPARE(Norms({QStringLiteral("--import"), Write("d.csv", other)}).out,
                 QByteArray("Dodano druga: program 2, sten, 3 pasma\n"));
        // The same file again: the name is already taken, so the table is replaced, and the list
        // below shows two tables, not three.
        QCOMPARE(Norms({QStringLiteral("--import"), Path("d.csv")}).out,
                 QByteArray("Zastąpiono druga: program 2, sten, 3 pasma\n"));
        QCOMPARE(Norms({QStringLiteral("--use"), QStringLiteral("druga")}).exit, 0);
        const Ran listed = Norms({QStringLiteral("--list")});
        QCOMPARE(listed.exit, 0);
        // Choosing "druga" also took "kobiety 25-39" out of use, shown by the "-" in its column.
        QCOMPARE(QString::fromUtf8(listed.out),
                 QStringLiteral("program 2\tdruga\tsten\t3 pasma\tw użyciu\tz pliku\n"
                                "program 2\tkobiety 25-39\tsten\t3 pasma\t-\tz pliku\n"));

        QCOMPARE(Norms({QStringLiteral("--remove"), QStringLiteral("druga")}).exit, 0);
        const Ran gone = Norms({QStringLiteral("--use"), QStringLiteral("druga")});
        QCOMPARE(gone.exit, 1);
        OneLine(gone, "Nie ma tabeli norm o tej nazwie.");
        QCOMPARE(Norms({QStringLiteral("--export"), QStringLiteral("druga")}).exit, 1);
    }

    // A good table and a bad one in one file: neither is kept.
    void aFaultyFileIsRefusedWhole() {
        QByteArray file = kTable;
        file +=
            "druga,3,errors,,,,sten,6,0,2\r\n"
            "druga,3,errors,,,,sten,5,2,4\r\n";
        const Ran ran = Norms({QStringLiteral("--import"), Write("bad.csv", file)});
        QCOMPARE(ran.exit, 1);
        OneLine(ran,
                "Wiersz 6, kolumna raw_from: zakres 2-4 nakłada się na zakres 0-2 tej samej"
                " grupy. Nic nie zaimportowano.");
        QVERIFY(ran.out.isEmpty());
        QCOMPARE(Norms({QStringLiteral("--list")}).out, QByteArray("Brak tabel norm.\n"));
        const Ran missing = Norms({QStringLiteral("--import"), Path("nie-ma.csv")});
        QCOMPARE(missing.exit, 1);
        OneLine(missing, "Nie można otworzyć pliku");
    }

    void builtFromStoredExaminations() {
        {
            // The inner block closes the store before the tool opens the database from its own
            // process.
            std::unique_ptr<ExaminationStore> store = std::move(OpenStore(database_).value());
            // 35 is above the 30 examinations a group needs to get bands.
            for (int n = 0; n < 35; ++n) {
                Examination x = MakeExamination(n, true);
                x.program = 4;
                QVERIFY(store->saveExamination(x));
            }
        }
        const Ran built = Norms({QStringLiteral("--build"), QStringLiteral("laboratorium"),
                                 QStringLiteral("--program"), QStringLiteral("4"),
                                 QStringLiteral("--measures"), QStringLiteral("median_rt,sd_rt"),
                                 QStringLiteral("--scale"), QStringLiteral("stanine")});
        QCOMPARE(built.exit, 0);
        const QString said = QString::fromUtf8(built.out);
        // Compares only the beginning: the text after "Zapisano: " is left open.
        QVERIFY2(said.startsWith(QStringLiteral("laboratorium: program 4, stanine, wszystkie"
                                                " badania, 35 pełnych badań\n"
                                                "  wszyscy, median_rt: 35 badań\n"
                                                "  wszyscy, sd_rt: 35 badań\nZapisano: ")),
                 qPrintable(said));
        const Ran listed = Norms({QStringLiteral("--list")});
        QVERIFY2(listed.out.startsWith("program 4\tlaboratorium\tstanine\t"),
                 listed.out.constData());
        // A built table is marked "zbudowana" where an imported one has "z pliku", and it too is
        // in use at once as the first of its program.
        QVERIFY(listed.out.contains("\tw użyciu\tzbudowana "));
        QVERIFY(listed.out.contains("\n  wszyscy, sd_rt: 35 badań\n"));

        // Apart by sex, every group is empty: nothing saved, and said so.
        const Ran small =
            Norms({QStringLiteral("--build"), QStringLiteral("płeć"), QStringLiteral("--program"),
                   QStringLiteral("4"), QStringLiteral("--measures"), QStringLiteral("errors"),
                   QStringLiteral("--scale"), QStringLiteral("T"), QStringLiteral("--by-sex")});
        // The group report still goes to standard output although the run fails; only the reason
        // goes to standard error.
        QCOMPARE(small.exit, 1);
        QVERIFY(
            small.out.contains("  kobiety, errors: 0 badań – za mało (potrzeba 30), bez pasm\n"));
        OneLine(small, "Żadna grupa nie ma 30 badań: tabeli nie zapisano.");
        QVERIFY(!Norms({QStringLiteral("--list")}).out.contains("płeć"));
    }

    // Qt Test pairs this with commandLineMistakes by its name and runs that once per row. The
    // column names must match those in QFETCH. The expected texts are fragments, so a row may give
    // just the start of a message.
    void commandLineMistakes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const auto L = [](std::initializer_list<const char*> words) {
            QStringList list;
            for (const char* w : words)
                list << QString::fromUtf8(w);
            return list;
        };
        QTest::newRow("nothing") << QStringList() << QStringLiteral("Podaj --import, --list");
        QTest::newRow("two modes")
            << L({"--list", "--remove", "a"}) << QStringLiteral("Podaj tylko jedno z");
        QTest::newRow("unknown option")
            << L({"--list", "--all"}) << QStringLiteral("Nieznana opcja: --all.");
        QTest::newRow("no table name")
            << L({"--export"}) << QStringLiteral("Opcja --export wymaga wartości.");
        QTest::newRow("--out without --export")
            << L({"--list", "--out", "x"}) << QStringLiteral("Opcja --out dotyczy tylko --export.");
        QTest::newRow("build option elsewhere")
            << L({"--list", "--scale", "T"})
            << QStringLiteral("Opcja --scale dotyczy tylko --build.");
        QTest::newRow("build without a scale")
            << L({"--build", "a", "--program", "1", "--measures", "errors"})
            << QStringLiteral("--build wymaga --scale.");
        // 10 is the first number past the upper limit.
        QTest::newRow("program 10")
            << L({"--build", "a", "--program", "10", "--measures", "errors", "--scale", "T"})
            << QStringLiteral("Program musi być liczbą od 1 do 9: 10.");
        QTest::newRow("unknown measure")
            << L({"--build", "a", "--program", "1", "--measures", "errors,rt", "--scale", "T"})
            << QStringLiteral("Nieznana miara: rt");
        QTest::newRow("unknown scale")
            << L({"--build", "a", "--program", "1", "--measures", "errors", "--scale", "IQ"})
            << QStringLiteral("Nieznana skala: IQ");
        QTest::newRow("age band in words")
            << L({"--build", "a", "--program", "1", "--measures", "errors", "--scale", "T",
                  "--ages", "18-24,dorośli"})
            << QStringLiteral("Nieprawidłowy przedział wieku: dorośli");
        // Bands include both ends and "30-" has no upper one, so age 30 would fall into both.
        QTest::newRow("overlapping age bands")
            << L({"--build", "a", "--program", "1", "--measures", "errors", "--scale", "T",
                  "--ages", "18-30,30-"})
            << QStringLiteral("Przedziały wieku nakładają się.");
        QTest::newRow("period backwards")
            << L({"--build", "a", "--program", "1", "--measures", "errors", "--scale", "T",
                  "--from", "2026-02-01", "--to", "2026-01-01"})
            << QStringLiteral("Początek okresu jest późniejszy niż jego koniec.");
    }
    void commandLineMistakes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // Runs with no database named, so exit code 2 must come from the arguments alone.
        const Ran ran = Norms(arguments, false);
        QCOMPARE(ran.exit, 2);
        OneLine(ran, error.toUtf8().constData());
        QVERIFY(ran.out.isEmpty());
    }

    void aMissingDatabaseIsNotCreated() {
        const QString missing = Path("nie-ma.db");
        // Names its own database, hence false: the one from init() plays no part.
        const Ran ran =
            Norms({QStringLiteral("--database"), missing, QStringLiteral("--list")}, false);
        QCOMPARE(ran.exit, 1);
        OneLine(ran, "nie-ma.db");
        // SQLite by default creates a file that is missing when it opens it, so a mistyped path
        // could otherwise leave an empty database behind.
        QVERIFY(!QFile::exists(missing));
    }

    void versionAndHelp() {
        const Ran version = Norms({QStringLiteral("--version")}, false);
        QCOMPARE(version.out, QByteArray("tarvolin-norms ") + kVersion + '\n');
        // Help wins over the unknown option beside it, which alone would be a mistake.
        const Ran help = Norms({QStringLiteral("--help"), QStringLiteral("--bogus")}, false);
        QCOMPARE(help.exit, 0);
        QVERIFY(help.out.contains("Wyższy wynik zawsze oznacza lepszy rezultat"));
    }
};

// Sets up a QCoreApplication without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(NormsToolTest)
#include "ToolTest.moc"
