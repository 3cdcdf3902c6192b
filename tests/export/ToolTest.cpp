// The real tarvolin-export over a real SQLite file filled through the store: its CSV parsed
// back and compared field by field with what was stored, its filters, its errors (each one
// line on stderr, a non-zero exit and no output file), its private output file, and its
// ranks against the store's own reference group.

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "records/ExaminationStore.h"
#include "records/Schema.h"
#include "records/StationSettings.h"
#include "tarvolin/Version.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;

namespace {

// Table() compares the whole header with this list, names and order, so a column added, renamed or
// moved in the export fails the tests that read examinations until the list follows.
const QStringList kExaminationColumns = {
    "examination_id",
    "examinee_code",
    "surname",
    "given_names",
    "birth_date",
    "started_at",
    "finished_at",
    "station",
    "program",
    "layout",
    "mean_s",
    "min_s",
    "max_s",
    "correct",
    "no_reaction",
    "no_reaction_correct",
    "wrong_button",
    "should_not_react",
    "between_stimuli",
    "stimuli",
    "details",
    "median_s",
    "sd_s",
    "p10_s",
    "p90_s",
    "median_rank",
    "errors_rank",
    "norm_table",
    "norm_scale",
    "median_rt_score",
    "mean_rt_score",
    "sd_rt_score",
    "errors_score",
};

// The columns of --trials, where each stimulus has a row of its own and the examination's fields
// are repeated on it.
const QStringList kTrialColumns = {
    "examination_id", "examinee_code", "started_at", "program",       "layout",   "index",
    "row_number",     "stimulus_time", "kinds",      "reaction_code", "reaction", "rt_s",
};

// The columns of --audit. The people concerned appear by id; auditComesBackAsCsv() checks that no
// name or code slips into a value.
const QStringList kAuditColumns = {
    "moment", "station",        "examiner",    "server_role",
    "action", "examination_id", "examinee_id", "details",
};

using Row = std::map<QString, QString>;

// RFC 4180 read strictly: CR LF after every row, the last one too; a quote only around a
// whole field; no byte-order mark. Any other byte sequence is not CSV and gives nothing.
std::optional<QList<QList<QByteArray>>> ParseCsv(const QByteArray& data) {
    // A byte-order mark would otherwise be read as part of the first column's name.
    if (data.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    QList<QList<QByteArray>> rows;
    QList<QByteArray> row;
    QByteArray field;
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        // A quoted field runs to the first quote that is not doubled: "a""b" gives a"b. Commas, CR
        // and LF inside are plain content, which is how the surname with a line break comes back
        // whole.
        if (data[i] == '"') {
            for (++i;; ++i) {
                // The data ended inside the quotes, so the closing one is not there.
                if (i >= n)
                    return std::nullopt;
                if (data[i] == '"') {
                    if (i + 1 < n && data[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += data[i];
            }
        } else {
            // A bare field ends at a comma or CR. A quote or LF within it means that the writer
            // should have quoted the field, so the text is refused.
            for (; i < n && data[i] != ',' && data[i] != '\r'; ++i) {
                if (data[i] == '"' || data[i] == '\n')
                    return std::nullopt;
                field += data[i];
            }
        }
        // After a field there must be a comma or CR LF. Anything else, such as a letter after a
        // closing quote, a lone CR or a last line without its line end, makes the whole text
        // invalid.
        if (i < n && data[i] == ',') {
            row << field;
            field.clear();
            ++i;
        } else if (i + 1 < n && data[i] == '\r' && data[i + 1] == '\n') {
            row << field;
            field.clear();
            rows << row;
            row.clear();
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return rows;
}

// The rows of a CSV whose header must be `columns`, each as column -> text.
QList<Row> Table(const QByteArray& csv, const QStringList& columns) {
    // Every failure is written as a warning and gives an empty list, so the callers' checks of the
    // row count or the ids fail and the warning tells why. A header with no rows below it gives an
    // empty list as well, which the filter tests expect for a day with nothing.
    const std::optional<QList<QList<QByteArray>>> parsed = ParseCsv(csv);
    if (!parsed || parsed->isEmpty()) {
        qWarning() << "not CSV:" << csv.left(300);
        return {};
    }
    QStringList header;
    for (const QByteArray& name : parsed->front())
        header << QString::fromUtf8(name);
    if (header != columns) {
        qWarning() << "header:" << header;
        return {};
    }
    QList<Row> rows;
    for (qsizetype r = 1; r < parsed->size(); ++r) {
        const QList<QByteArray>& fields = (*parsed)[r];
        // Checked before the fields are paired with columns by position, since a short row would
        // be read past its end.
        if (fields.size() != columns.size()) {
            qWarning() << "row" << r << "has" << fields.size() << "fields";
            return {};
        }
        Row row;
        for (qsizetype c = 0; c < columns.size(); ++c)
            row[columns[c]] = QString::fromUtf8(fields[c]);
        rows << row;
    }
    return rows;
}

// A text as the export must show it: with the formula guard where it starts with = + - @.
QString Shown(const QString& text) {
    // ParseCsv() undoes the quoting but not the guard, so an expected text needs the apostrophe
    // too: "=1+1" is compared as "'=1+1".
    static const QString formula = QStringLiteral("=+-@");
    return !text.isEmpty() && formula.contains(text.front()) ? QLatin1Char('\'') + text : text;
}

// A moment by the station's own clock. QDateTime takes the offset in seconds, hence the 60: -300
// minutes is five hours behind UTC, so 20:00 there is 01:00 UTC on the next day.
Moment At(QDate day, QTime time, int offsetMinutes) {
    return Moment::fromDateTime(QDateTime(day, time, Qt::OffsetFromUTC, offsetMinutes * 60));
}

// lstat() looks at the entry itself and not at what a link points to. The mask keeps the
// permission bits with setuid, setgid and sticky. A path that is not there gives 0, which matches
// neither 0600 nor 0700.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Every entry below a folder with its kind and, for files, its bytes.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    // Two snapshots are equal when names, kinds and file contents are; permissions and times are
    // not looked at. The keys are relative to the folder, such as "katalog/a.txt". Hidden and
    // system entries are listed too, so a leftover temporary file shows up.
    std::map<QString, QByteArray> entries;
    QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // Links are asked about first because isDir() and isFile() follow them, and a link to a
        // file would otherwise be recorded with its target's contents.
        if (info.isSymLink()) {
            entries[info.fileName()] = "link to " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            entries[info.fileName()] = "folder";
            for (const auto& [name, what] : Snapshot(info.filePath()))
                entries[info.fileName() + QLatin1Char('/') + name] = what;
        } else if (info.isFile()) {
            QFile file(info.filePath());
            entries[info.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "unread";
        } else {
            entries[info.fileName()] = "other";
        }
    }
    return entries;
}

// What one run of the tool left: its exit code, -1 when it did not end normally, and both output
// streams.
struct Ran {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The hostile examinee texts: separators, quotes, line breaks, formula starts, non-ASCII.
Examinee HostileExaminee() {
    // Called again wherever an expected value is needed, so the tests count on the same id and
    // texts each time. The code starts with =, the surname holds a comma, quotes and CR LF, and
    // the given names start with a minus sign.
    Examinee e =
        MakeExaminee(1, QStringLiteral("=1+1"), QStringLiteral("O'Brien, \"Junior\"\r\nNowak"),
                     QStringLiteral("-Łucja @dom"));
    e.birthDate = QDate(1987, 2, 28);
    return e;
}

// The second person, with what the first lacks: a code starting with +, an emoji and right-to-left
// letters in the surname, and a NUL inside the given names, built from a QChar so that the text
// does not end there.
Examinee OtherExaminee() {
    return MakeExaminee(2, QStringLiteral("+48 600"), QStringLiteral("Zoë 😀 שלום"),
                        QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
}

// Examination A: the hostile examinee's, its longest time 255, six stimuli of every sort.
Examination ExaminationA() {
    Examination x = MakeExamination(1, true);
    x.examineeId = HostileExaminee().id;
    x.station = QStringLiteral("@Stacja, \"A\"");
    x.program = 3;
    x.layout = 4;
    x.started = At(QDate(2026, 12, 15), QTime(14, 3, 7, 250), 60);
    // The 999 ms are there to be cut off: finished_at is expected as 14:05:10, where rounding
    // would give 14:05:11.
    x.finished = At(QDate(2026, 12, 15), QTime(14, 5, 10, 999), 60);
    protocol::ResultDetails r;
    r.Duration = 40;
    // Each entry is seconds, hundredths and a set of kinds. The third entry's 5 is 1 and 4
    // together, so its text is "czerwony, zielony", which needs quoting for its comma; the last
    // has no kind and an empty text.
    r.Entries = {{0, 50, 1}, {1, 5, 4}, {12, 5, 5}, {20, 0, 8}, {30, 99, 16}, {31, 0, 0}};
    // Reactions pair with the entries by position. Four are times in hundredths of a second and
    // two are outcome codes, which must stay out of the median and the spread.
    r.Reactions = {35, protocol::kNoReaction, 40, protocol::kNoReactionCorrect, 42, 50};
    x.details = DetailsSection(r);
    // The mean 35 and minimum 21 differ from what the reactions above would give, 41.75 and 35. So
    // the test can tell that mean_s and min_s are taken from the summary and not worked out again
    // from the details.
    x.summary = SummarySection({35, 21, protocol::kNoTime, 4, 1, 1, 0, 0, 3});
    return x;
}

// B: the other examinee's, a summary alone, five hours behind UTC.
Examination ExaminationB() {
    Examination x = MakeExamination(2, false);
    x.examineeId = OtherExaminee().id;
    // At five hours behind UTC the examination ends at 01:00 UTC on the 16th while the station's
    // date is still the 15th.
    x.started = At(QDate(2026, 12, 15), QTime(19, 58, 0), -300);
    x.finished = At(QDate(2026, 12, 15), QTime(20, 0, 0), -300);
    return x;
}

// C: details that came without a summary, kept unassigned and flagged; UTC+5:30.
Examination ExaminationC() {
    Examination x = MakeExamination(3, true, 7);
    // Without a summary the nine columns that come from it have to be empty and not 0.
    x.summary.reset();
    x.attribution = AttributionFlag::DetailsWithoutSummary;
    x.started = At(QDate(2026, 12, 16), QTime(9, 0, 0), 330);
    x.finished = At(QDate(2026, 12, 16), QTime(9, 2, 0), 330);
    return x;
}

// D: nobody's, summary and details, at UTC itself.
Examination ExaminationD() {
    Examination x = MakeExamination(4, true, 5);
    // An offset of zero has to be written as +00:00, not as Z.
    x.started = At(QDate(2026, 12, 17), QTime(0, 0, 0), 0);
    x.finished = At(QDate(2026, 12, 17), QTime(0, 2, 0), 0);
    return x;
}

}  // namespace

// Runs the built tool as a separate process and judges it from outside: exit code, both streams,
// the files it leaves and the audit rows it adds. Each test, and each data row of one, starts from
// the fresh folder and empty database made by init(), fills the database through store_, and
// compares the output with the same sample functions that filled it.
class ToolTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString database_;
    std::unique_ptr<ExaminationStore> store_;

    QString PathIn(const QString& name) const { return dir_->filePath(name); }

    // Runs the tool with a private home, no display, and the given stdout file and process
    // set-up; waits for it.
    Ran Tool(const QStringList& arguments, const std::function<void()>& childSetUp = {},
             const QString& standardOutputFile = {}) {
        QProcess tool;
        // The environment is inherited except for what would let the outcome depend on the
        // machine. Without display variables, a tool that needed a window system would fail here.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), PathIn(QStringLiteral("home")));
        // init() does not make "dane", so its presence after a run shows that the tool created
        // something at the default place.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), PathIn(QStringLiteral("dane")));
        // A locale that writes numbers with a decimal comma.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("pl_PL.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("pl_PL.UTF-8"));
        tool.setProcessEnvironment(environment);
        // The modifier runs in the child between fork and exec, where little may be called; the
        // callers keep to umask(), signal() and setrlimit().
        if (childSetUp)
            tool.setChildProcessModifier(childSetUp);
        // With a file set here the output goes to it and Ran::out stays empty.
        if (!standardOutputFile.isEmpty())
            tool.setStandardOutputFile(standardOutputFile);
        // The path of the built tool comes from the build as a string literal.
        tool.start(QStringLiteral(TARVOLIN_EXPORT), arguments);
        if (!tool.waitForFinished(120000))
            tool.kill();
        Ran ran;
        // exitCode() has no meaning after a crash, so a crash is given as -1.
        ran.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        ran.out = tool.readAllStandardOutput();
        ran.err = tool.readAllStandardError();
        return ran;
    }

    // Runs the tool on this test's database. Tests that need another one, a changed umask or no
    // --database at all call Tool() instead.
    Ran Export(QStringList arguments) {
        arguments << QStringLiteral("--database") << database_;
        return Tool(arguments);
    }

    // Examinees go in before the examinations that refer to them. The four finish in the order A,
    // B, C, D in UTC, which is the order the tests expect in the output, and saving them leaves
    // six audit rows, two for examinees and four for examinations.
    void SaveTheFourExaminations() {
        QVERIFY(store_->saveExaminee(HostileExaminee()));
        QVERIFY(store_->saveExaminee(OtherExaminee()));
        for (const Examination& x :
             {ExaminationA(), ExaminationB(), ExaminationC(), ExaminationD()})
            QVERIFY(store_->saveExamination(x));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(PathIn(QStringLiteral("home"))));
        QVERIFY(QDir().mkpath(PathIn(QStringLiteral("out"))));
        // "baza" is not made here; opening the store has to make it. It is kept apart from "out"
        // so that each can be compared on its own before and after a run.
        database_ = PathIn(QStringLiteral("baza/tarvolin.db"));
        Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(database_);
        QVERIFY2(opened, qPrintable(opened.error().message));
        store_ = std::move(opened).value();
    }
    void cleanup() {
        // The store closes its files before the folder they lie in is removed.
        store_.reset();
        dir_.reset();
    }

    void helpAndVersionNeedNoDisplayNorDatabase() {
        const Ran help = Tool({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.err.isEmpty());
        const QString text = QString::fromUtf8(help.out);
        QVERIFY(text.startsWith(QStringLiteral("Użycie: tarvolin-export")));
        for (const char* option : {"--examinations", "--trials", "--examinee-data", "--database",
                                   "--examinee", "--from", "--to", "--out"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
        // It names the default database without making it.
        QVERIFY(text.contains(PathIn(QStringLiteral("dane/Tarvolin/tarvolin.db"))));
        // After --help alone nothing may be there yet, not even the folder of the default
        // database.
        QVERIFY(!QFileInfo::exists(PathIn(QStringLiteral("dane"))));

        // --version wins over a mode given with it, and no database is asked for.
        const Ran version = Tool({QStringLiteral("--trials"), QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, QByteArray("tarvolin-export ") + kVersion + '\n');
    }

    void examinationsComeBackFieldByField() {
        SaveTheFourExaminations();
        const Ran ran = Export({QStringLiteral("--examinations")});
        QCOMPARE(ran.exitCode, 0);
        QVERIFY2(ran.err.isEmpty(), ran.err.constData());
        const QList<Row> rows = Table(ran.out, kExaminationColumns);
        // The rows are indexed up to 3 below, so the count has to be checked first.
        QCOMPARE(rows.size(), 4);

        const Examination stored[] = {ExaminationA(), ExaminationB(), ExaminationC(),
                                      ExaminationD()};
        for (int i = 0; i < 4; ++i) {
            const Examination& x = stored[i];
            const Row& row = rows[i];
            // Stays empty for C and D, which belong to no one, so the expected code, names and
            // birth date are empty as well.
            Examinee e;
            if (x.examineeId == HostileExaminee().id)
                e = HostileExaminee();
            else if (x.examineeId == OtherExaminee().id)
                e = OtherExaminee();
            QCOMPARE(row.at("examination_id"), x.id);
            QCOMPARE(row.at("examinee_code"), Shown(e.code));
            QCOMPARE(row.at("surname"), Shown(e.surname));
            QCOMPARE(row.at("given_names"), Shown(e.givenNames));
            QCOMPARE(row.at("birth_date"),
                     e.birthDate.isValid() ? e.birthDate.toString(Qt::ISODate) : QString());
            QCOMPARE(row.at("station"), Shown(x.station));
            QCOMPARE(row.at("program"), QString::number(x.program));
            QCOMPARE(row.at("layout"), QString::number(x.layout));
            // B is the one with "no"; its stimulus count is then expected to be empty, not 0.
            QCOMPARE(row.at("details"), x.details ? QStringLiteral("yes") : QStringLiteral("no"));
            QCOMPARE(row.at("stimuli"),
                     x.details ? QString::number(x.details->results.Count()) : QString());
            if (x.summary) {
                const protocol::SummaryResults& s = x.summary->values;
                QCOMPARE(row.at("correct"), QString::number(s.POP));
                QCOMPARE(row.at("no_reaction"), QString::number(s.BrakRN));
                QCOMPARE(row.at("no_reaction_correct"), QString::number(s.BrakRP));
                QCOMPARE(row.at("wrong_button"), QString::number(s.Niewlp));
                QCOMPARE(row.at("should_not_react"), QString::number(s.NienalR));
                QCOMPARE(row.at("between_stimuli"), QString::number(s.ReakPom));
            } else {
                // This is C, whose details came without a summary. The columns have to stay empty
                // even though some of the values could be counted from its details.
                for (const char* column :
                     {"mean_s", "min_s", "max_s", "correct", "no_reaction", "no_reaction_correct",
                      "wrong_button", "should_not_react", "between_stimuli"})
                    QVERIFY2(row.at(QLatin1String(column)).isEmpty(), column);
            }
            if (!x.details) {
                // The median, deviation and percentiles need the single times, which B does not
                // have.
                for (const char* column : {"median_s", "sd_s", "p10_s", "p90_s"})
                    QVERIFY2(row.at(QLatin1String(column)).isEmpty(), column);
            }
            // Groups of one or two examinations are far too small to rank in.
            QCOMPARE(row.at("median_rank"), QString());
            QCOMPARE(row.at("errors_rank"), QString());
        }

        // The texts of A, worked out by hand: times 0.35 0.40 0.42 0.50 and two outcomes.
        const Row& a = rows[0];
        QCOMPARE(a.at("started_at"), QStringLiteral("2026-12-15T14:03:07+01:00"));
        QCOMPARE(a.at("finished_at"), QStringLiteral("2026-12-15T14:05:10+01:00"));
        // The three times are the summary's 35, 21 and "no time" with two decimals; the statistics
        // below come from the details and have three.
        QCOMPARE(a.at("mean_s"), QStringLiteral("0.35"));
        QCOMPARE(a.at("min_s"), QStringLiteral("0.21"));
        QCOMPARE(a.at("max_s"), QString());  // 255: no time
        // Sorted, the times are 35, 40, 42 and 50 hundredths; with an even count the median is
        // halfway between the middle two, (40 + 42) / 2 = 41. The third decimal is there for
        // halves.
        QCOMPARE(a.at("median_s"), QStringLiteral("0.410"));
        // The mean is 41.75 and the squared deviations add up to 116.75. Divided by n - 1 = 3 that
        // is 38.92, whose root is 6.24 hundredths, so 0.062. Dividing by n would give 0.054.
        QCOMPARE(a.at("sd_s"), QStringLiteral("0.062"));
        // Percentiles are interpolated between neighbours. The tenth lies at 0.1 * 3 = 0.3 of the
        // way from 35 to 40, which is 36.5; the ninetieth lies at 2.7, which is 42 + 0.7 * 8 =
        // 47.6.
        QCOMPARE(a.at("p10_s"), QStringLiteral("0.365"));
        QCOMPARE(a.at("p90_s"), QStringLiteral("0.476"));
        // Times are written by the clock of the station with its offset, not converted to UTC or
        // to the zone of the machine running the tool.
        QCOMPARE(rows[1].at("started_at"), QStringLiteral("2026-12-15T19:58:00-05:00"));
        QCOMPARE(rows[1].at("max_s"), QStringLiteral("0.80"));
        QCOMPARE(rows[2].at("finished_at"), QStringLiteral("2026-12-16T09:02:00+05:30"));
        QCOMPARE(rows[3].at("finished_at"), QStringLiteral("2026-12-17T00:02:00+00:00"));
        // The raw bytes: CR LF inside the quoted surname, the guard inside the quotes.
        QVERIFY(ran.out.contains("\"O'Brien, \"\"Junior\"\"\r\nNowak\""));
        QVERIFY(ran.out.contains(",\"'@Stacja, \"\"A\"\"\","));
    }

    void trialsComeBackFieldByField() {
        SaveTheFourExaminations();
        const Ran ran = Export({QStringLiteral("--trials")});
        QCOMPARE(ran.exitCode, 0);
        const QList<Row> rows = Table(ran.out, kTrialColumns);
        // B has no details; A, C and D have 6, 7 and 5 stimuli.
        QCOMPARE(rows.size(), 6 + 7 + 5);

        // Runs on over the three examinations, so this also checks that their stimuli come in that
        // order, each examination's in one block.
        qsizetype at = 0;
        for (const Examination& x : {ExaminationA(), ExaminationC(), ExaminationD()}) {
            const protocol::ResultDetails& r = x.details->results;
            for (std::size_t i = 0; i < r.Count(); ++i, ++at) {
                const Row& row = rows[at];
                QCOMPARE(row.at("examination_id"), x.id);
                // Among the three just A has an examinee.
                QCOMPARE(row.at("examinee_code"),
                         x.examineeId.isEmpty() ? QString() : Shown(HostileExaminee().code));
                QCOMPARE(row.at("program"), QString::number(x.program));
                QCOMPARE(row.at("layout"), QString::number(x.layout));
                QCOMPARE(row.at("index"), QString::number(i));
                // row_number counts down while index counts up: of A's six stimuli the first has
                // index 0 and row number 5, the last index 5 and row number 0.
                QCOMPARE(row.at("row_number"), QString::number(r.Count() - i - 1));
                // The hundredths need their leading zero: {1, 5} is 1.05, and without the padding
                // it would read as 1.5.
                QCOMPARE(row.at("stimulus_time"), QString::asprintf("%d.%02d", r.Entries[i].Seconds,
                                                                    r.Entries[i].Hundredths));
                QCOMPARE(row.at("kinds"),
                         QString::fromStdString(protocol::StimulusText(r.Entries[i].Kinds)));
                QCOMPARE(row.at("reaction_code"), QString::number(r.Reactions[i]));
                QCOMPARE(row.at("reaction"),
                         QString::fromStdString(protocol::ReactionText(r.Reactions[i])));
                // Codes 240 to 243 are outcomes and no times, so rt_s is empty for them while
                // reaction_code still gives the number. Other values are hundredths of a second:
                // 35 is 0.35.
                const bool outcome = r.Reactions[i] >= 240 && r.Reactions[i] <= 243;
                QCOMPARE(row.at("rt_s"), outcome
                                             ? QString()
                                             : QString::asprintf("%d.%02d", r.Reactions[i] / 100,
                                                                 r.Reactions[i] % 100));
            }
        }
        // A's table by hand.
        const QStringList times = {"0.50", "1.05", "12.05", "20.00", "30.99", "31.00"};
        // The loop above takes the expected words from protocol::StimulusText() and
        // ReactionText(). These lists hold the words themselves, so a change of wording in those
        // functions is noticed here.
        const QStringList kinds = {"czerwony", "zielony", "czerwony, zielony",
                                   "wysoki",   "niski",   ""};
        const QStringList shown = {"0.35", "br", "0.40", "brP", "0.42", "0.50"};
        const QStringList rt = {"0.35", "", "0.40", "", "0.42", "0.50"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(rows[i].at("started_at"), QStringLiteral("2026-12-15T14:03:07+01:00"));
            QCOMPARE(rows[i].at("row_number"), QString::number(5 - i));
            QCOMPARE(rows[i].at("stimulus_time"), times[i]);
            QCOMPARE(rows[i].at("kinds"), kinds[i]);
            QCOMPARE(rows[i].at("reaction"), shown[i]);
            QCOMPARE(rows[i].at("rt_s"), rt[i]);
        }
        QCOMPARE(rows[0].at("examinee_code"), QStringLiteral("'=1+1"));
        // The raw output is searched because the parsed rows no longer show whether the field was
        // quoted.
        QVERIFY(ran.out.contains(",\"czerwony, zielony\","));
    }

    // Five examinations finishing near midnight at stations in four time zones:
    //   0  15 Dec 23:30 at +01:00  (22:30 UTC on the 15th)
    //   1  16 Dec 00:30 at +01:00  (23:30 UTC on the 15th)
    //   2  15 Dec 20:00 at -05:00  (01:00 UTC on the 16th)
    //   3  16 Dec 23:59:59 at +05:30
    //   4  17 Dec 00:00:00 at +00:00
    // Examinations 0, 2 and 4 are the hostile examinee's.
    void filtersSelectByCodeAndTheStationsDay_data() {
        // The day that counts is the date on the station's clock when the examination ended. The
        // expected numbers are those of the five examinations listed above.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("expected");  // in the order written
        QTest::newRow("everything, oldest first") << QStringList{} << QList<int>{0, 1, 2, 3, 4};
        // Number 1 belongs to the 16th although it was still the 15th in UTC. Number 2 does not,
        // although in UTC it ended on the 16th.
        QTest::newRow("from a day") << QStringList{"--from", "2026-12-16"} << QList<int>{1, 3, 4};
        QTest::newRow("to a day, inclusive")
            << QStringList{"--to", "2026-12-15"} << QList<int>{0, 2};
        QTest::newRow("one day") << QStringList{"--from", "2026-12-16", "--to", "2026-12-16"}
                                 << QList<int>{1, 3};
        QTest::newRow("an examinee") << QStringList{"--examinee", "=1+1"} << QList<int>{0, 2, 4};
        // The argument is --examinee==1+1: the option ends at the first equals sign and the second
        // one belongs to the code.
        QTest::newRow("the --examinee=CODE form")
            << QStringList{"--examinee=" + QStringLiteral("=1+1")} << QList<int>{0, 2, 4};
        // Both filters have to hold: the examinee has 0, 2 and 4, and from the 16th on there are
        // 1, 3 and 4, which leaves 4.
        QTest::newRow("an examinee on a day")
            << QStringList{"--examinee", "=1+1", "--from", "2026-12-16"} << QList<int>{4};
        // Finding nothing is no error: the exit code is 0 and the output is a header alone.
        QTest::newRow("a day with nothing") << QStringList{"--from", "2027-01-01"} << QList<int>{};
    }
    void filtersSelectByCodeAndTheStationsDay() {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, expected);
        QVERIFY(store_->saveExaminee(HostileExaminee()));
        const Moment finishes[] = {
            At(QDate(2026, 12, 15), QTime(23, 30), 60),
            At(QDate(2026, 12, 16), QTime(0, 30), 60),
            At(QDate(2026, 12, 15), QTime(20, 0), -300),
            At(QDate(2026, 12, 16), QTime(23, 59, 59), 330),
            At(QDate(2026, 12, 17), QTime(0, 0), 0),
        };
        for (int n = 0; n < 5; ++n) {
            Examination x = MakeExamination(n, true, 3);
            x.finished = finishes[n];
            // The start is a minute earlier at the same offset. For number 4 that falls on the day
            // before its end, and it is still expected from the 16th on by either date.
            x.started = {x.finished.utcMs - 60'000, x.finished.offsetMinutes};
            if (n % 2 == 0)
                x.examineeId = HostileExaminee().id;
            QVERIFY(store_->saveExamination(x));
        }
        QStringList ids;
        // IdFor() gives the id that MakeExamination() gave number n, so the order of the output
        // can be compared by ids.
        for (int n : expected)
            ids << IdFor("examination", n);

        const Ran examinations = Export(QStringList{"--examinations"} + arguments);
        QCOMPARE(examinations.exitCode, 0);
        QStringList written;
        for (const Row& row : Table(examinations.out, kExaminationColumns))
            written << row.at("examination_id");
        QCOMPARE(written, ids);

        const Ran trials = Export(QStringList{"--trials"} + arguments);
        QCOMPARE(trials.exitCode, 0);
        QStringList trialIds;
        for (const Row& row : Table(trials.out, kTrialColumns)) {
            // Each examination has three trial rows, so an id is noted when it differs from the
            // one before. Had the rows of two examinations been mixed, an id would appear twice
            // and the comparison below would fail.
            if (trialIds.isEmpty() || trialIds.back() != row.at("examination_id"))
                trialIds << row.at("examination_id");
        }
        QCOMPARE(trialIds, ids);
    }

    void everyErrorIsOneLineAndLeavesNoFile_data() {
        // Names the state to prepare before the tool runs, built by the chain of conditions in the
        // test itself; empty means an ordinary database and an empty output folder.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QStringList>("arguments");  // DB: the database, OUT: the out folder
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mentions");  // in the message, so it is this error
        const QStringList db = {"--database", "DB"};
        // Shortens the table. The text to find is read as UTF-8 because the messages are Polish.
        auto row = [](const char* name, const char* setUp, const QStringList& arguments,
                      int exitCode, const char* mentions) {
            QTest::newRow(name) << QString::fromLatin1(setUp) << arguments << exitCode
                                << QString::fromUtf8(mentions);
        };
        // In this table exit code 2 goes with a command line that is wrong in itself, and 1 with
        // one that is well formed but cannot be carried out.
        row("no mode", "", db, 2, "--report albo --examinee-data");
        row("both modes", "", db + QStringList{"--examinations", "--trials"}, 2, "tylko jedno");
        row("an unknown option", "", db + QStringList{"--trials", "--bogus"}, 2, "--bogus");
        row("an argument without an option", "", db + QStringList{"--trials", "KR/1"}, 2,
            "bez opcji");
        row("an option without its value", "", db + QStringList{"--trials", "--out"}, 2,
            "--out wymaga");
        row("an empty value", "", db + QStringList{"--trials", "--examinee="}, 2,
            "--examinee wymaga");
        row("a value for a flag", "", db + QStringList{"--trials=1"}, 2, "nie przyjmuje");
        row("an option twice", "",
            db + QStringList{"--trials", "--to", "2026-01-01", "--to", "2026-01-02"}, 2,
            "dwa razy");
        row("a report without its file", "", db + QStringList{"--report", "x"}, 2, "wymaga --out");
        row("a report with a list's filter", "",
            db + QStringList{"--report", "x", "--out", "OUT/r.pdf", "--from", "2026-12-01"}, 2,
            "nie dotyczy");
        row("a report of an unknown examination", "",
            db + QStringList{"--report", "00000000-0000-4000-8000-000000000000", "--out",
                             "OUT/r.pdf"},
            1, "identyfikatorze");
        row("examinee data without its folder", "", db + QStringList{"--examinee-data", "KR/1"}, 2,
            "wymaga --out FOLDER");
        row("examinee data with a list's filter", "",
            db + QStringList{"--examinee-data", "KR/1", "--out", "OUT/d", "--to", "2026-12-01"}, 2,
            "nie dotyczy --examinee-data");
        row("examinee data of an unknown code", "",
            db + QStringList{"--examinee-data", "KR/404", "--out", "OUT/d"}, 1, "podanym kodzie");
        row("examinee data into a folder that holds something", "folder",
            db + QStringList{"--examinee-data", "KR/1", "--out", "OUT/katalog"}, 1,
            "nie jest pusty");
        row("examinee data that outgrows the file limit", "limit",
            db + QStringList{"--examinee-data", "KR/1", "--out", "OUT/d"}, 1, "out/d: ");
        // Dates are taken in one form, yyyy-MM-dd. The message has to quote the value that was
        // refused, so the user sees which of two dates is meant.
        row("a date in another form", "", db + QStringList{"--trials", "--from", "15.12.2026"}, 2,
            "15.12.2026");
        // The form is right but February has no 30th, so checking the pattern alone would not do.
        row("a day that does not exist", "", db + QStringList{"--trials", "--to", "2026-02-30"}, 2,
            "2026-02-30");
        row("a date and a time", "", db + QStringList{"--trials", "--to", "2026-02-03T10:00"}, 2,
            "RRRR-MM-DD");
        row("from after to", "",
            db + QStringList{"--trials", "--from", "2026-12-16", "--to", "2026-12-15"}, 2,
            "późniejsza");
        row("no database", "", QStringList{"--trials", "--database", "OUT/brak.db"}, 1, "brak.db");
        // Without --database the tool looks in its default place, here below the private "dane".
        // The end of the test checks that looking did not create it.
        row("no default database", "", QStringList{"--examinations"}, 1,
            "dane/Tarvolin/tarvolin.db");
        row("not a database", "text", db + QStringList{"--trials"}, 1, "uszkodzona");
        row("damaged pages", "damaged", db + QStringList{"--trials"}, 1, "uszkodzona");
        row("another program's database", "foreign", db + QStringList{"--examinations"}, 1,
            "innego programu");
        row("a newer database", "newer", db + QStringList{"--trials"}, 1, "nowszej");
        // With --out given, this also shows that no file is begun when the database cannot be
        // used.
        row("a locked database", "lock", db + QStringList{"--examinations", "--out", "OUT/x.csv"},
            1, "zajęta");
        row("an unknown examinee", "",
            db + QStringList{"--trials", "--examinee", "KR/404", "--out", "OUT/x.csv"}, 1,
            "podanym kodzie");
        row("the trail of an unknown examinee", "",
            db + QStringList{"--audit", "--examinee", "KR/404", "--out", "OUT/x.csv"}, 1,
            "podanym kodzie");
        row("a folder that does not exist", "",
            db + QStringList{"--trials", "--out", "OUT/brak/x.csv"}, 1, "brak/x.csv");
        row("output onto a folder", "folder", db + QStringList{"--trials", "--out", "OUT/katalog"},
            1, "zwykły plik");
        // A link is refused and not followed; otherwise the output would replace a file elsewhere,
        // here cel.csv, whose contents are compared afterwards.
        row("output onto a link", "link", db + QStringList{"--trials", "--out", "OUT/link.csv"}, 1,
            "zwykły plik");
        // Failing to write the standard output must be noticed and reported too, or a cut list
        // would pass for a whole one.
        row("standard output full", "full", db + QStringList{"--trials"}, 1, "standardowe wyjście");
        row("the file grows too large midway", "limit",
            db + QStringList{"--trials", "--out", "OUT/x.csv"}, 1, "x.csv: Nie można zapisać");
    }
    void everyErrorIsOneLineAndLeavesNoFile() {
        QFETCH(QString, setUp);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, mentions);
        // Enough trials that the file outgrows its limit after the first writes.
        QVERIFY(store_->saveExaminee(MakeExaminee(1, QStringLiteral("KR/1"))));
        // Twenty examinations of 100 stimuli make 2000 trial rows. The first three belong to KR/1,
        // so that the examinee's own data is large as well.
        for (int n = 0; n < 20; ++n) {
            Examination x = MakeExamination(n, true, 100);
            x.examineeId = n < 3 ? IdFor("examinee", 1) : QString();
            QVERIFY(store_->saveExamination(x));
        }
        // Closed before the file is overwritten, altered or locked below, so that the store's own
        // connection plays no part in what the tool meets.
        store_.reset();
        const QString out = PathIn(QStringLiteral("out"));
        std::function<void()> childSetUp;
        QString standardOutput;
        std::optional<QSqlDatabase> holder;
        if (setUp == QLatin1String("text") || setUp == QLatin1String("damaged")) {
            QFile file(database_);
            // ReadWrite keeps the file's contents and length; WriteOnly alone would cut it to
            // nothing.
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Text over the whole file, or everything after the first page (the table list).
            const qint64 from = setUp == QLatin1String("text") ? 0 : 4096;
            file.seek(from);
            // When the first page is left whole the file still looks like a database, and the
            // damage is met on reading further pages. Either way the length of the file stays the
            // same.
            file.write(QByteArray(file.size() - from, 'x'));
        } else if (setUp == QLatin1String("foreign") || setUp == QLatin1String("newer") ||
                   setUp == QLatin1String("lock")) {
            // A plain connection beside the store's code, which offers no way to make these
            // states. It is held in an optional so that it can be let go before its name is
            // removed.
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            holder->setDatabaseName(database_);
            QVERIFY(holder->open());
            QSqlQuery q(*holder);
            if (setUp == QLatin1String("foreign")) {
                QVERIFY(q.exec(QStringLiteral("DROP TABLE schema_version")));
            } else if (setUp == QLatin1String("newer")) {
                // One above the version this build knows, so the case holds when the schema
                // version is raised.
                QVERIFY(q.exec(QStringLiteral("UPDATE schema_version SET version = %1")
                                   .arg(kSchemaVersion + 1)));
            } else {
                // Takes SQLite's write lock at once, without waiting for a first write. It is held
                // until the ROLLBACK after the tool has ended.
                QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            }
        } else if (setUp == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(out + QStringLiteral("/katalog")));
            // A file inside the folder makes it non-empty, which the case of examinee data needs;
            // for the case of a CSV path that is a folder its presence does not matter.
            QFile inside(out + QStringLiteral("/katalog/a.txt"));
            QVERIFY(inside.open(QIODevice::WriteOnly));
        } else if (setUp == QLatin1String("link")) {
            QFile target(PathIn(QStringLiteral("cel.csv")));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write("nie ruszać\n");
            target.close();
            QVERIFY(QFile::link(target.fileName(), out + QStringLiteral("/link.csv")));
        } else if (setUp == QLatin1String("full")) {
            // Every write to this device fails as if the disk were full.
            standardOutput = QStringLiteral("/dev/full");
        } else if (setUp == QLatin1String("limit")) {
            // The limit of 48 kB holds for each file the tool writes. Passing it normally ends a
            // process with SIGXFSZ; with the signal ignored, which lasts through exec, the write
            // fails instead and the tool can report it.
            childSetUp = [] {
                ::signal(SIGXFSZ, SIG_IGN);
                // Room for SQLite's 32 kB shared-memory file, not for the first 64 kB of rows.
                const rlimit limit{48 * 1024, 48 * 1024};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            };
        }
        // The table is made before the folder of this run is known, so its placeholders are filled
        // in here.
        for (QString& argument : arguments) {
            argument.replace(QLatin1String("DB"), database_);
            argument.replace(QLatin1String("OUT"), out);
        }
        // Taken after the set-up, so that the folder, its file or the link placed there count as
        // the state to be kept.
        const auto outBefore = Snapshot(out);
        // Not while a connection of this process holds a lock: closing any descriptor of a
        // file drops every POSIX lock the process has on it.
        const auto elsewhereBefore = setUp.isEmpty() ? Snapshot(PathIn(QStringLiteral("baza")))
                                                     : std::map<QString, QByteArray>{};
        const QByteArray target = setUp == QLatin1String("link")
                                      ? Snapshot(dir_->path()).at(QStringLiteral("cel.csv"))
                                      : QByteArray();

        const Ran ran = Tool(arguments, childSetUp, standardOutput);
        // The order matters to Qt: the query is gone at the end of its statement, then the
        // connection is closed and the last handle dropped, and then its name may be removed. The
        // ROLLBACK has something to end just in the "lock" case; its result is not looked at.
        if (holder) {
            QSqlQuery(*holder).exec(QStringLiteral("ROLLBACK"));
            holder->close();
            holder.reset();
            QSqlDatabase::removeDatabase(QStringLiteral("raw"));
        }

        QCOMPARE(ran.exitCode, exitCode);
        QVERIFY2(ran.out.isEmpty(), ran.out.left(200).constData());
        // One line with the program's name in front: the single line break is the last character,
        // so a message of several lines from a library must not get through as it is.
        QVERIFY2(ran.err.startsWith("tarvolin-export: ") && ran.err.endsWith('\n') &&
                     ran.err.count('\n') == 1,
                 ran.err.constData());
        // Tells the intended error from another one that would give the same exit code.
        QVERIFY2(QString::fromUtf8(ran.err).contains(mentions), ran.err.constData());
        QVERIFY2(!ran.err.contains("KR/"), "an examinee's code is not repeated");
        // Neither a part of the output nor a temporary file may be left, and what the set-up
        // placed there has to be unchanged.
        QVERIFY(Snapshot(out) == outBefore);
        // The tool never writes to the database.
        if (setUp.isEmpty())
            QVERIFY(Snapshot(PathIn(QStringLiteral("baza"))) == elsewhereBefore);
        if (setUp == QLatin1String("link"))
            QCOMPARE(Snapshot(dir_->path()).at(QStringLiteral("cel.csv")), target);
        QVERIFY(!QFileInfo::exists(PathIn(QStringLiteral("dane"))));
    }

    // The trail as CSV with exactly its columns, newest first, narrowed like the lists; the
    // examinees' rows were written on 2023-11-14, the examinations' today.
    void auditComesBackAsCsv_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("actions");  // in the order written
        QTest::addColumn<bool>("onlyA");           // every row about A's examinee
        // Newest first, so the examinations saved in this run come before the examinees, whose
        // rows carry a moment in 2023.
        const QStringList all = {"examination_saved", "examination_saved", "examination_saved",
                                 "examination_saved", "examinee_created",  "examinee_created"};
        QTest::newRow("everything") << QStringList{} << all << false;
        // The row of A and the row of the examinee's own creation; the other three examinations
        // and the other person are left out.
        QTest::newRow("one examinee")
            << QStringList{"--examinee", "=1+1"}
            << QStringList{"examination_saved", "examinee_created"} << true;
        QTest::newRow("up to a day")
            << QStringList{"--to", "2023-11-30"}
            << QStringList{"examinee_created", "examinee_created"} << false;
        QTest::newRow("from a day with nothing")
            << QStringList{"--from", "2100-01-01"} << QStringList{} << false;
    }
    void auditComesBackAsCsv() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, actions);
        QFETCH(bool, onlyA);
        SaveTheFourExaminations();
        const QString path = PathIn(QStringLiteral("out/dziennik.csv"));
        const Ran ran = Export(QStringList{"--audit", "--out", path} + arguments);
        QCOMPARE(ran.exitCode, 0);
        QVERIFY2(ran.err.isEmpty(), ran.err.constData());
        QCOMPARE(ModeOf(path), mode_t(0600));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<Row> rows = Table(file.readAll(), kAuditColumns);
        QStringList written;
        // The moment has to carry its offset in the form +hh:mm, with seconds and no fraction.
        static const QRegularExpression iso(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
        for (const Row& row : rows) {
            written << row.at("action");
            QVERIFY2(iso.match(row.at("moment")).hasMatch(), qPrintable(row.at("moment")));
            QCOMPARE(row.at("server_role"), QString());  // a local file has none
            // An examinee's row names no examination and an examination's row has to name one, so
            // the two conditions are compared directly.
            const bool examinee = row.at("action") == QLatin1String("examinee_created");
            QCOMPARE(row.at("examination_id").isEmpty(), examinee);
            if (onlyA)
                QCOMPARE(row.at("examinee_id"), HostileExaminee().id);
            // Ids only: no code, name or birth date of anyone.
            for (const auto& [column, value] : row)
                QVERIFY2(!value.contains(QStringLiteral("1+1")) && !value.contains("Łucja"),
                         qPrintable(column));
        }
        QCOMPARE(written, actions);
        // The export itself is in the trail now, for the next one.
        const AuditRow own = store_->auditPage({}, 0, 1).value().front();
        QCOMPARE(own.action, QStringLiteral("csv_exported"));
        // The details count the rows written: 6 when everything is exported. The export's own row
        // is not among them, as it is added once the file is there.
        QVERIFY2(own.details.startsWith(QStringLiteral("dziennik: %1").arg(actions.size())),
                 qPrintable(own.details));
    }

    // What the tool hands out is in the audit trail, one row each, by this station and login,
    // with ids and the filter but no code; an export that fails leaves no row.
    void everyExportLeavesExactlyItsAuditRow_data() {
        // Placeholders stand for what is known at run time: OUT for the folder, A for the
        // examination's id and, in the details, E for the examinee's id.
        QTest::addColumn<QStringList>("arguments");  // OUT: the out folder, A: A's id
        QTest::addColumn<QString>("action");         // "" for no row
        QTest::addColumn<bool>("ofA");               // the row names A and its examinee
        QTest::addColumn<QString>("details");        // E: the examinee's id
        QTest::newRow("examinations of everyone, on standard output")
            << QStringList{"--examinations"} << "csv_exported" << false << "badania: 4";
        // The file has A's six stimuli, and the details count stimuli, not examinations. The
        // filter is recorded with the examinee's id in place of the code that was typed.
        QTest::newRow("one examinee's trials from a day, into a file")
            << QStringList{"--trials",   "--examinee", "=1+1",     "--from",
                           "2026-12-15", "--out",      "OUT/b.csv"}
            << "csv_exported" << false << "bodźce: 6; od 2026-12-15 badany E";
        // Just the beginning is given, since the number of pages is not for this test to say.
        QTest::newRow("a report") << QStringList{"--report", "A", "--out", "OUT/r.pdf"}
                                  << "report_made" << true << "stron: ";
        QTest::newRow("one examinee's data")
            << QStringList{"--examinee-data", "=1+1", "--out", "OUT/dane"}
            << "examinee_data_exported" << false << "badania: 1";
        QTest::newRow("an unknown examinee")
            << QStringList{"--examinations", "--examinee", "KR/404"} << "" << false << "";
        QTest::newRow("the data of an unknown examinee")
            << QStringList{"--examinee-data", "KR/404", "--out", "OUT/dane"} << "" << false << "";
        QTest::newRow("a folder that does not exist")
            << QStringList{"--trials", "--out", "OUT/brak/x.csv"} << "" << false << "";
    }
    void everyExportLeavesExactlyItsAuditRow() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, action);
        QFETCH(bool, ofA);
        QFETCH(QString, details);
        SaveTheFourExaminations();
        // The saving above has left rows of its own, so the test compares the growth and not the
        // total.
        const qint64 before = store_->countAudit({}).value();
        for (QString& argument : arguments) {
            // Compared as a whole argument, because replacing the letter wherever it occurs could
            // change other arguments.
            if (argument == QLatin1String("A"))
                argument = ExaminationA().id;
            argument.replace(QLatin1String("OUT"), PathIn(QStringLiteral("out")));
        }
        const Ran ran = Export(arguments);
        QCOMPARE(ran.exitCode, action.isEmpty() ? 1 : 0);
        QCOMPARE(store_->countAudit({}).value(), before + (action.isEmpty() ? 0 : 1));
        if (action.isEmpty())
            return;
        const AuditRow row = store_->auditPage({}, 0, 1).value().front();
        QCOMPARE(row.action, action);
        QCOMPARE(row.examinationId, ofA ? ExaminationA().id : QString());
        // The row names an examinee when the export was about one person: A's report, a list
        // narrowed by --examinee, or --examinee-data. A list of everyone names nobody.
        const bool ofOne = ofA || arguments.contains(QStringLiteral("--examinee")) ||
                           arguments.contains(QStringLiteral("--examinee-data"));
        QCOMPARE(row.examineeId, ofOne ? HostileExaminee().id : QString());
        // The blank before E keeps the replacement to the placeholder. Of the details in the
        // table, the narrowed trials are the ones that contain it.
        details.replace(QLatin1String(" E"), QLatin1Char(' ') + HostileExaminee().id);
        QVERIFY2(ofA ? row.details.startsWith(details) : row.details == details,
                 qPrintable(row.details));
        // A tool run by hand has no examiner signed in, so the row is by the machine's host name
        // and the login name.
        QCOMPARE(row.station, QSysInfo::machineHostName());
        QCOMPARE(row.examiner, LoginName());
    }

    // The report needs no display either; what it holds is the report layer's to test, so
    // here only that it is the chosen examination's, whole and private.
    void reportIsTheChosenExaminationsPdf() {
        SaveTheFourExaminations();
        const QString path = PathIn(QStringLiteral("out/raport.pdf"));
        const Examination chosen = ExaminationA();
        // With a umask of 0 nothing is taken from the mode the tool asks for, so 0600 has to be
        // the tool's own choice.
        const Ran ran = Tool({QStringLiteral("--report"), chosen.id, QStringLiteral("--out"), path,
                              QStringLiteral("--database"), database_},
                             [] { ::umask(0); });
        QCOMPARE(ran.exitCode, 0);
        QVERIFY2(ran.err.isEmpty(), ran.err.constData());
        QCOMPARE(ModeOf(path), mode_t(0600));
        QProcess text;
        // The text is read back with pdftotext, which has to be installed where the tests run; "-"
        // sends it to standard output.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString pages = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(pages.contains(chosen.id), "the footer names the examination");
        QVERIFY(pages.contains(HostileExaminee().code));
        // D is another examination in the same database, so its id would show that the wrong or a
        // further one was printed.
        QVERIFY(!pages.contains(ExaminationD().id));
        QVERIFY(pages.contains(QStringLiteral("Strona 1/")));
    }

    // The folder's making is the report layer's to test; here that the tool writes the chosen
    // person's, privately, with the same CSV as the lists of her.
    void examineeDataIsAFolderOfHerOwn() {
        SaveTheFourExaminations();
        const QString folder = PathIn(QStringLiteral("out/dane"));
        // As with the report, the umask of 0 leaves the modes of the folder and its files to the
        // tool.
        const Ran ran =
            Tool({QStringLiteral("--examinee-data"), HostileExaminee().code,
                  QStringLiteral("--out"), folder, QStringLiteral("--database"), database_},
                 [] { ::umask(0); });
        QCOMPARE(ran.exitCode, 0);
        QVERIFY2(ran.err.isEmpty() && ran.out.isEmpty(), ran.err.constData());
        // A folder needs the x bit to be entered, hence 0700 where the files have 0600.
        QCOMPARE(ModeOf(folder), mode_t(0700));
        for (const char* name : {"badany.pdf", "badania.csv", "bodzce.csv"})
            QCOMPARE(ModeOf(folder + QLatin1Char('/') + QLatin1String(name)), mode_t(0600));
        // The two CSV files must equal, byte for byte, what the lists give when narrowed to the
        // same code. The runs of the tool add audit rows in between, but those are in neither
        // list.
        for (const char* mode : {"--examinations", "--trials"}) {
            QFile file(folder + (mode == QLatin1String("--trials")
                                     ? QStringLiteral("/bodzce.csv")
                                     : QStringLiteral("/badania.csv")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), Export({QLatin1String(mode), QStringLiteral("--examinee"),
                                             HostileExaminee().code})
                                         .out);
        }
        QProcess text;
        text.start(QStringLiteral("pdftotext"),
                   {folder + QStringLiteral("/badany.pdf"), QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString pages = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(pages.contains(ExaminationA().id));
        QVERIFY(pages.contains(HostileExaminee().code));
        // Every other examination of the database is looked for, among them C and D, which belong
        // to no one.
        for (const QString& other : {ExaminationB().id, ExaminationC().id, ExaminationD().id})
            QVERIFY2(!pages.contains(other), qPrintable(other));
    }

    // After a person's erasure neither CSV nor a report of their kept examination names them;
    // the examination itself is still there when it was kept.
    void anErasedExamineeIsInNoExportNorReport_data() {
        QTest::addColumn<bool>("keep");
        QTest::newRow("examinations kept") << true;
        QTest::newRow("examinations erased") << false;
    }
    void anErasedExamineeIsInNoExportNorReport() {
        QFETCH(bool, keep);
        SaveTheFourExaminations();
        // Code and names are made up so that they occur nowhere else in the data; a hit in an
        // output can then come from this person alone.
        Examinee person = MakeExaminee(5, QStringLiteral("KOD-ERA-5"), QStringLiteral("Zażółćera"),
                                       QStringLiteral("Gęśleera"));
        person.birthDate = QDate(1979, 6, 5);
        QVERIFY(store_->saveExaminee(person));
        Examination theirs = MakeExamination(5, true);
        theirs.examineeId = person.id;
        QVERIFY(store_->saveExamination(theirs));
        // With `keep` the examination stays without its person; otherwise it goes as well.
        QVERIFY(store_->eraseExaminee(person.id, keep));

        // The birth date is looked for in both forms, the one of the CSV and the one with day
        // first.
        const QStringList marks{person.code, person.surname, person.givenNames,
                                QStringLiteral("1979-06-05"), QStringLiteral("05.06.1979")};
        QList<QByteArray> outputs;
        for (const char* kind : {"--examinations", "--trials"}) {
            const Ran ran = Export({QString::fromLatin1(kind)});
            QCOMPARE(ran.exitCode, 0);
            // The id shows whether the examination itself is there: kept, it has to be in both
            // lists, and erased, in neither.
            QCOMPARE(ran.out.contains(theirs.id.toLatin1()), keep);
            outputs << ran.out;
        }
        const QString path = PathIn(QStringLiteral("out/raport.pdf"));
        const Ran report = Tool({QStringLiteral("--report"), theirs.id, QStringLiteral("--out"),
                                 path, QStringLiteral("--database"), database_});
        // A report of an erased examination has to fail, because there is nothing left under that
        // id.
        QCOMPARE(report.exitCode == 0, keep);
        if (keep) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(60000));
            outputs << text.readAllStandardOutput();
            // Without this an empty text from the PDF would pass the search for names below.
            QVERIFY(outputs.back().contains(theirs.id.toLatin1()));
        }
        for (const QByteArray& output : outputs) {
            for (const QString& mark : marks)
                QVERIFY2(!output.contains(mark.toUtf8()), qPrintable(mark));
        }
    }

    void outIsPrivateWholeAndReplacesAFile() {
        SaveTheFourExaminations();
        const QString path = PathIn(QStringLiteral("out/badania.csv"));
        // Nothing may depend on the umask to keep the file private.
        const auto openUmask = [] { ::umask(0); };
        // The first round creates the file and the second finds it there, readable by others after
        // the chmod at the end of the first. So the second shows both that the old contents are
        // replaced and that the old mode is not taken over.
        for (const char* mode : {"--examinations", "--trials"}) {
            const Ran written = Tool({QLatin1String(mode), QStringLiteral("--database"), database_,
                                      QStringLiteral("--out"), path},
                                     openUmask);
            QCOMPARE(written.exitCode, 0);
            QVERIFY(written.out.isEmpty());
            QVERIFY(written.err.isEmpty());
            QCOMPARE(ModeOf(path), mode_t(0600));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compared with the same list on standard output, which shows that the file is whole
            // and that both ways write the same bytes.
            QCOMPARE(file.readAll(), Export({QLatin1String(mode)}).out);
            // Only the file itself is left in the folder.
            QCOMPARE(QDir(PathIn(QStringLiteral("out")))
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("badania.csv")});
            // An existing file anyone could read is replaced by a private one.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
    }

    // Program 3: 35 examinations with tied medians and error counts, two flagged and one
    // without times; program 4: exactly 30 members, so each member's group (itself left out)
    // has 29 and is too small, while a flagged one of program 4 is ranked against all 30.
    // Program 3's table in use scores each examination by its examinee's sex and age on the
    // day; a score is empty where the table's group needs what the examinee lacks, or has no
    // band for the raw value; program 4 has no table at all.
    void scoresAreThoseOfTheTableInUse() {
        // A group is a measure with a sex and an age range. Women from 25 to 39 have to match in
        // both; Unknown with no ages is a group that takes anyone, even an examination without an
        // examinee.
        const NormGroup women{NormMeasure::MedianRt, Sex::Female, 25, 39};
        const NormGroup anyErrors{NormMeasure::Errors, Sex::Unknown, std::nullopt, std::nullopt};
        const NormGroup anySd{NormMeasure::SdRt, Sex::Unknown, std::nullopt, std::nullopt};
        // Bands give the lowest and highest raw value and the score, times in seconds. Medians
        // above 0.45, more than five errors and deviations above 1.00 have no band. There are no
        // bands for the mean, so its score stays empty throughout.
        const NormTable table{.name = QStringLiteral("Normy, kobiety"),
                              .program = 3,
                              .scale = NormScale::Sten,
                              .bands = {{women, 0.00, 0.30, 8},
                                        {women, 0.31, 0.45, 5},
                                        {anyErrors, 0, 1, 7},
                                        {anyErrors, 2, 5, 4},
                                        {anySd, 0.00, 0.10, 6},
                                        {anySd, 0.11, 1.00, 3}}};
        QVERIFY(store_->saveNormTables({table}));

        // Sets just what the groups look at, the sex and the birth date.
        const auto person = [](int n, Sex sex, QDate birthDate) {
            Examinee e = MakeExaminee(n, QStringLiteral("N-%1").arg(n));
            e.sex = sex;
            e.birthDate = birthDate;
            return e;
        };
        // 36 on the day of the examinations; the others lack what the women's group needs.
        const Examinee woman = person(1, Sex::Female, QDate(1990, 6, 15));
        const Examinee noSex = person(2, Sex::Unknown, QDate(1990, 6, 15));
        const Examinee noBirthDate = person(3, Sex::Female, QDate());
        const Examinee man = person(4, Sex::Male, QDate(1990, 6, 15));
        for (const Examinee& e : {woman, noSex, noBirthDate, man})
            QVERIFY(store_->saveExaminee(e));
        // Times median - 2, median, median + 2 (deviation 0.02) and `errors` misses.
        const auto make = [](int n, int program, const QString& examineeId, int median,
                             int errors) {
            // The deviation is the root of (4 + 0 + 4) / 2, which is 2 hundredths whatever the
            // median, so the score of the deviation is 6 wherever the table applies. The misses
            // have no time and leave the median alone.
            Examination x = MakeExamination(n, true);
            x.program = program;
            x.examineeId = examineeId;
            protocol::ResultDetails r;
            r.Reactions = {std::uint8_t(median - 2), std::uint8_t(median),
                           std::uint8_t(median + 2)};
            r.Reactions.insert(r.Reactions.end(), std::size_t(errors), protocol::kNoReaction);
            // Entries and reactions pair by position, so there has to be an entry for each
            // reaction, the misses included.
            r.Entries.assign(r.Reactions.size(), {1, 0, 1});
            x.details = DetailsSection(r);
            x.summary = SummarySection(SummaryOf(r));
            // The number also sets the minute, so the examinations come out in the order of their
            // numbers and row i belongs to case i.
            x.started = At(QDate(2026, 12, 15), QTime(10, n), 60);
            x.finished = At(QDate(2026, 12, 15), QTime(10, n, 30), 60);
            return x;
        };
        // One examination with the scores expected of it; "" stands for an empty field.
        struct Case {
            Examination examination;
            const char* median;  // median_rt_score, sd_rt_score, errors_score
            const char* sd;
            const char* errors;
        };
        const Case cases[] = {
            {make(1, 3, woman.id, 30, 1), "8", "6", "7"},  // the band's upper edge
            {make(2, 3, woman.id, 50, 2), "", "6", "4"},   // 0.50: "poza tabelą"
            {make(3, 3, noSex.id, 30, 0), "", "6", "7"},
            {make(4, 3, noBirthDate.id, 30, 0), "", "6", "7"},
            {make(5, 3, man.id, 30, 0), "", "6", "7"},    // no men's group
            {make(6, 3, QString(), 30, 9), "", "6", ""},  // nobody's; nine errors: no band
            {make(7, 4, woman.id, 30, 0), "", "", ""},    // no table for program 4
        };
        for (const Case& c : cases)
            QVERIFY(store_->saveExamination(c.examination));

        const Ran ran = Export({QStringLiteral("--examinations")});
        QCOMPARE(ran.exitCode, 0);
        const QList<Row> rows = Table(ran.out, kExaminationColumns);
        QCOMPARE(rows.size(), qsizetype(std::size(cases)));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Case& c = cases[i];
            const Row& row = rows[i];
            const QString at = c.examination.id;
            QCOMPARE(row.at("examination_id"), at);
            // The table's name and scale depend on the program alone. They are there even when no
            // score could be given for the median, as for the examination of 0.50 s.
            const bool tabled = c.examination.program == 3;
            QCOMPARE(row.at("norm_table"), tabled ? table.name : QString());
            QCOMPARE(row.at("norm_scale"), tabled ? QStringLiteral("sten") : QString());
            QCOMPARE(row.at("median_rt_score"), QLatin1String(c.median));
            QCOMPARE(row.at("mean_rt_score"), QString());  // the table has no mean
            QCOMPARE(row.at("sd_rt_score"), QLatin1String(c.sd));
            QCOMPARE(row.at("errors_score"), QLatin1String(c.errors));
        }
        // The end of the first case's row as bytes: the name quoted for its comma, then median 8,
        // no mean, deviation 6 and errors 7. This also shows the order of the four scores, with
        // the empty one in its place.
        QVERIFY(ran.out.contains(",\"Normy, kobiety\",sten,8,,6,7\r\n"));
    }

    void ranksAreThoseOfTheReferenceGroup() {
        // Two equal times and a longer one make `median` the median whatever the errors, which are
        // wrong buttons and have no time.
        auto make = [](int n, int program, int median, int errors) {
            Examination x = MakeExamination(n, true);
            x.program = program;
            protocol::ResultDetails r;
            r.Reactions = {std::uint8_t(median), std::uint8_t(median), std::uint8_t(median + 10)};
            for (int e = 0; e < errors; ++e)
                r.Reactions.push_back(protocol::kWrongButton);
            // Every reaction gets an entry, and the summary is counted from the same details, so
            // that the examinations agree with themselves until one is altered below.
            r.Entries.assign(r.Reactions.size(), {1, 0, 1});
            x.details = DetailsSection(r);
            x.summary = SummarySection(SummaryOf(r));
            x.finished = {1'790'000'000'000 + qint64(n) * 60'000, 60};
            return x;
        };
        // Medians run through 30 to 35 and error counts through 0 to 3, so many values are tied
        // and the ranks depend on how ties are counted.
        std::vector<Examination> saved;
        for (int n = 0; n < 35; ++n)
            saved.push_back(make(n, 3, 30 + n % 6, n % 4));
        // Flagged as doubtful, this one is left out of the group of the others but still gets
        // ranks of its own.
        saved.push_back(make(100, 3, 33, 1));
        saved.back().attribution = AttributionFlag::Doubtful;
        saved.push_back(make(101, 3, 90, 0));
        saved.back().summary->values.POP += 1;  // tallies disagree
        // Its two reactions are both outcomes, so there is no median to rank, but there are two
        // errors, and by these it is ranked.
        Examination timeless = make(102, 3, 0, 2);
        timeless.details->results.Reactions = {protocol::kNoReaction, protocol::kWrongButton};
        timeless.details->results.Entries.assign(2, protocol::StimulusEntry{});
        timeless.summary = SummarySection(SummaryOf(timeless.details->results));
        saved.push_back(timeless);
        // Thirty examinations are the least that gives ranks, and each of these is left out of its
        // own group, which leaves 29.
        for (int n = 200; n < 230; ++n)
            saved.push_back(make(n, 4, 40 + n % 3, n % 2));
        // The flagged one is no member itself, so nothing is taken off for it and it meets the
        // full 30.
        saved.push_back(make(230, 4, 41, 1));
        saved.back().attribution = AttributionFlag::ArrivedAfterCancel;
        // A summary alone gives neither a median nor an error count here, so both ranks are
        // expected to be empty.
        Examination summaryOnly = make(231, 4, 41, 1);
        summaryOnly.details.reset();
        saved.push_back(summaryOnly);
        for (const Examination& x : saved)
            QVERIFY(store_->saveExamination(x));

        const Ran ran = Export({QStringLiteral("--examinations")});
        QCOMPARE(ran.exitCode, 0);
        const QList<Row> rows = Table(ran.out, kExaminationColumns);
        QCOMPARE(rows.size(), qsizetype(saved.size()));
        int ranked = 0;
        for (const Row& row : rows) {
            // Read back from the store by the id in the row, so the order of the rows does not
            // matter to this test.
            const Examination x = store_->examination(row.at("examination_id")).value();
            const std::optional<int> median =
                x.details ? MedianReactionTime(x.details->results) : std::nullopt;
            const std::optional<int> errors =
                x.details ? std::optional(ErrorCount(x.details->results)) : std::nullopt;
            // The same check runs for both measures; a value that is not there skips the look-up
            // and expects an empty field.
            for (const auto& [column, measure, value] :
                 {std::tuple{"median_rank", Measure::MedianTime, median},
                  std::tuple{"errors_rank", Measure::ErrorCount, errors}}) {
                QString expected;
                if (value) {
                    // The examination is left out of its own comparison, as the tool has to do, or
                    // a member would be ranked against itself.
                    const ReferenceCounts group = store_
                                                      ->reference({.program = x.program,
                                                                   .measure = measure,
                                                                   .value = *value,
                                                                   .excludeId = x.id})
                                                      .value();
                    if (group.size >= 30) {
                        // Rounded to one decimal and written with a point: a rank of 52.94 gives
                        // "52.9". The tool runs under a locale with a decimal comma, so this also
                        // shows that the locale has no say.
                        expected =
                            QString::number(std::round(*group.percentileRank() * 10) / 10, 'f', 1);
                        // Counted so that the test cannot pass with empty ranks on both sides.
                        ++ranked;
                    }
                }
                QCOMPARE(row.at(QLatin1String(column)), expected);
            }
        }
        // Program 3: 37 medians (all but the timeless one) and 38 error counts; program 4:
        // the flagged one by both.
        QCOMPARE(ranked, 37 + 38 + 2);
    }
};

QTEST_GUILESS_MAIN(ToolTest)
#include "ToolTest.moc"
