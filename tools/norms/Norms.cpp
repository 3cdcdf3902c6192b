/*
 * Carries out one parsed command against the norm tables in the records database. Run opens the
 * store without creating it and hands it to the function for the mode, or calls the store directly
 * for removing and choosing a table. Results go to stdout and errors through Complain to stderr,
 * and each function returns the exit status that Run passes on. Reading and writing CSV, building
 * tables and the database work itself are left to the report and records libraries; the code here
 * orders those steps and words the messages.
 */
#include "tools/norms/Norms.h"

#include <QFile>

#include <cstdio>
#include <memory>
#include <optional>

#include "records/ExaminationStore.h"
#include "records/StationSettings.h"
#include "report/NormCsv.h"
#include "report/PrivateFile.h"
#include "tools/common/ToolLines.h"

namespace tarvolin::norms {
namespace {

using records::NormTable;
using records::NormTableInfo;
using records::StoreError;
using tools::Located;

// A file larger than this is no norm table (a hundred thousand bands fit in a few MB).
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

// Converts to the locale's encoding, which suits messages but not the CSV; Export therefore writes
// its bytes without this function.
void Say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
}

// Polish has three plural forms: 1 takes "pasmo"; 2 to 4, 22 to 24 or 102 take "pasma"; 0, 5, 12
// to 14, 21 or 112 take "pasm". The test on n % 100 is what keeps 12 to 14 out of the second form.
QString Bands(qsizetype n) {
    const char* word = n == 1                                                            ? "pasmo"
                       : (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) ? "pasma"
                                                                                         : "pasm";
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(word));
}

// An invalid date stands for an open end and is shown as an ellipsis; with both ends open the text
// says all examinations instead.
QString Period(const records::NormOrigin& origin) {
    const auto day = [](const QDate& d) {
        return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("…");
    };
    if (!origin.firstDay.isValid() && !origin.lastDay.isValid())
        return QStringLiteral("wszystkie badania");
    return QStringLiteral("badania %1 – %2").arg(day(origin.firstDay), day(origin.lastDay));
}

// "wszyscy, median_rt: 40 badań" and, for a small group, why it has no bands.
QString GroupLine(const records::NormGroupSize& g) {
    QString line = QStringLiteral("  %1, %2: %3 badań")
                       .arg(records::GroupText(g.group), records::MeasureName(g.group.measure))
                       .arg(g.size);
    // A group of exactly the minimum size is large enough and gets no remark.
    if (g.size < records::kMinimumNormGroup)
        line +=
            QStringLiteral(" – za mało (potrzeba %1), bez pasm").arg(records::kMinimumNormGroup);
    return line;
}

// Reads and checks the whole file before the store is touched, then saves all its tables with one
// call. The list of tables is fetched on both sides of the save to tell the user what changed.
int Import(records::ExaminationStore& store, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Complain(
            QStringLiteral("%1: Nie można otworzyć pliku (%2).").arg(path, file.errorString()));
        return kExitFailed;
    }
    // Checked before readAll, which would otherwise take the whole file into memory. A file of
    // exactly 67108864 bytes still passes.
    if (file.size() > kLargestFile) {
        Complain(QStringLiteral("%1: Plik jest za duży na tabelę norm.").arg(path));
        return kExitFailed;
    }
    const report::NormCsvRead read = report::ReadNormCsv(file.readAll());
    if (!read.error.isEmpty()) {
        Complain(QStringLiteral("%1: %2 Nic nie zaimportowano.").arg(path, read.error));
        return kExitFailed;
    }
    // Must come before the save: afterwards a replaced table can't be told from an added one.
    records::Result<QList<NormTableInfo>> before = store.normTables();
    if (!before) {
        Complain(Located(store.location(), before.error()));
        return kExitFailed;
    }
    if (records::Result<void> saved = store.saveNormTables(read.tables); !saved) {
        Complain(Located(store.location(), saved.error()));
        return kExitFailed;
    }
    // The tables are already saved at this point, so a failure here only drops the "w użyciu"
    // remark and the import still counts as a success.
    records::Result<QList<NormTableInfo>> after = store.normTables();
    for (const NormTable& t : read.tables) {
        bool replaced = false;
        for (const NormTableInfo& old : before.value())
            replaced = replaced || old.name == t.name;
        bool inUse = false;
        if (after) {
            for (const NormTableInfo& now : after.value())
                inUse = inUse || (now.name == t.name && now.inUse);
        }
        Say(QStringLiteral("%1 %2: program %3, %4, %5%6")
                .arg(replaced ? QStringLiteral("Zastąpiono") : QStringLiteral("Dodano"), t.name)
                .arg(t.program)
                .arg(records::ScaleName(t.scale), Bands(t.bands.size()),
                     inUse ? QStringLiteral(", w użyciu") : QString()));
    }
    return kExitOk;
}

// Each table is one line of tab-separated columns, followed, for a table with an origin, by an
// indented line for each group it was built from. An empty list is a success with its own message.
int List(records::ExaminationStore& store) {
    records::Result<QList<NormTableInfo>> tables = store.normTables();
    if (!tables) {
        Complain(Located(store.location(), tables.error()));
        return kExitFailed;
    }
    if (tables.value().isEmpty())
        Say(QStringLiteral("Brak tabel norm."));
    for (const NormTableInfo& t : tables.value()) {
        QString line = QStringLiteral("program %1\t%2\t%3\t%4\t%5")
                           .arg(t.program)
                           .arg(t.name, records::ScaleName(t.scale), Bands(t.bands),
                                t.inUse ? QStringLiteral("w użyciu") : QStringLiteral("-"));
        if (t.origin)
            line +=
                QStringLiteral("\tzbudowana %1 z: %2")
                    .arg(t.origin->built.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                         Period(*t.origin));
        else
            line += QStringLiteral("\tz pliku");
        Say(line);
        if (t.origin) {
            for (const records::NormGroupSize& g : t.origin->groups)
                Say(GroupLine(g));
        }
    }
    return kExitOk;
}

// The table is fetched and turned into CSV before any output is opened, so a failed lookup leaves
// an existing --out file alone.
int Export(records::ExaminationStore& store, const Options& o) {
    records::Result<NormTable> table = store.normTable(o.table);
    if (!table) {
        Complain(Located(store.location(), table.error()));
        return kExitFailed;
    }
    const QByteArray csv = report::NormCsv({table.value()});
    if (o.out.isEmpty()) {
        QFile standardOutput;
        // Descriptor 1 is written directly, and DontCloseHandle leaves it open when the QFile goes
        // away. QFile buffers, so without the flush a full disk could go unnoticed and the status
        // would still be 0.
        if (!standardOutput.open(1, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            standardOutput.write(csv) != csv.size() || !standardOutput.flush()) {
            Complain(QStringLiteral("Nie można pisać na standardowe wyjście."));
            return kExitFailed;
        }
        return kExitOk;
    }
    report::PrivateFile file(o.out);
    if (!file.open()) {
        Complain(file.errorString());
        return kExitFailed;
    }
    if (file.device().write(csv) != csv.size()) {
        Complain(QStringLiteral("%1: Nie można zapisać pliku (%2).")
                     .arg(o.out, file.device().errorString()));
        return kExitFailed;
    }
    // Success is reported only after the commit, so its failure also ends in exit status 1.
    if (!file.commit()) {
        Complain(file.errorString());
        return kExitFailed;
    }
    return kExitOk;
}

// The summary and the group sizes are printed before the check on saving, so when no table is
// stored the user still sees how far each group was from the minimum.
int Build(records::ExaminationStore& store, const records::NormBuildRequest& request) {
    const records::Result<records::BuiltNormTable> built =
        records::BuildAndSaveNormTable(store, request, records::Moment::now());
    if (!built) {
        Complain(Located(store.location(), built.error()));
        return kExitFailed;
    }
    const NormTable& table = built.value().table;
    Say(QStringLiteral("%1: program %2, %3, %4, %5 pełnych badań")
            .arg(table.name)
            .arg(table.program)
            .arg(records::ScaleName(table.scale), Period(*table.origin))
            .arg(built.value().examinations));
    for (const records::NormGroupSize& g : table.origin->groups)
        Say(GroupLine(g));
    // Not a store error: the call succeeded but no group was large enough, so there was nothing to
    // save. The exit status is 1 all the same.
    if (!built.value().saved) {
        Complain(QStringLiteral("Żadna grupa nie ma %1 badań: tabeli nie zapisano.")
                     .arg(records::kMinimumNormGroup));
        return kExitFailed;
    }
    Say(QStringLiteral("Zapisano: %1.").arg(Bands(table.bands.size())));
    return kExitOk;
}

}  // namespace

void Complain(const QString& message) {
    tools::Complain("tarvolin-norms", message);
}

// Expects options that ParseCommandLine accepted, and a QCoreApplication with its name set, since
// the default database location depends on that name.
int Run(const Options& o) {
    // The station's own database, as the window would open it, unless one is named.
    const QString location = records::CurrentStation(o.database).database;
    // With createMissing off, a mistyped path ends in an error instead of a new, empty database.
    // The message uses location because there is no store to ask yet.
    records::Result<std::unique_ptr<records::ExaminationStore>> opened =
        records::OpenStore(location, {.createMissing = false});
    if (!opened) {
        Complain(Located(location, opened.error()));
        return kExitFailed;
    }
    // Borrowed from the pointer inside opened, which has to live until the mode has finished.
    records::ExaminationStore& store = *opened.value();
    switch (o.mode) {
        case Mode::Import:
            return Import(store, o.file);
        case Mode::List:
            return List(store);
        case Mode::Export:
            return Export(store, o);
        case Mode::Remove:
        case Mode::Use: {
            // Both calls take a table name and return no value, so they share the error handling;
            // success prints nothing.
            records::Result<void> done = o.mode == Mode::Remove ? store.removeNormTable(o.table)
                                                                : store.useNormTable(o.table);
            if (!done) {
                Complain(Located(store.location(), done.error()));
                return kExitFailed;
            }
            return kExitOk;
        }
        case Mode::Build:
            return Build(store, o.build);
        // Named one by one without a default, so a compiler with switch warnings can point out a
        // Mode added later. These three lead to the usage status below.
        case Mode::None:
        case Mode::Help:
        case Mode::Version:
            break;
    }
    return kExitUsage;
}

}  // namespace tarvolin::norms
