/*
 * Turns the argument list into either a filled Options or one line of Polish error text, without
 * opening a file or a database. One table of options drives the reading: each row says whether the
 * option is a mode and which string of Given receives its value. ParseCommandLine first collects
 * raw strings, then checks that the options fit the one chosen mode, and for --build converts the
 * strings into a records::NormBuildRequest. The first mistake found ends the reading through
 * Error. The help text is kept here too, so it has to change together with the table and the
 * checks.
 */
#include "tools/norms/CommandLine.h"

#include <array>

#include "tools/common/ToolLines.h"

namespace tarvolin::norms {
namespace {

// The option values as given, before they are checked.
struct Given {
    // These stay plain text until the whole line has been read, because the mode that decides
    // which of them are allowed may come last. An empty string means the option was not given,
    // since the reading loop refuses empty values.
    QString database;
    QString file;
    QString table;
    QString out;
    QString build;
    QString program;
    QString measures;
    QString scale;
    QString ages;
    QString from;
    QString to;
};

// Every option: a mode, or a value for the mode (a mode may take a value too).
struct Option {
    const char* name;
    Mode mode;              // Mode::None for an option that is not a mode
    QString Given::*value;  // where its value goes; nullptr for a flag
};

// --export, --remove and --use can share one field because only one mode is accepted on a line. A
// new option needs its row here, a larger array size and, if it belongs to --build alone, an entry
// in kBuildOnly; without that entry other modes would accept it and ignore it.
constexpr std::array<Option, 17> kOptions = {{
    {"--import", Mode::Import, &Given::file},
    {"--list", Mode::List, nullptr},
    {"--export", Mode::Export, &Given::table},
    {"--remove", Mode::Remove, &Given::table},
    {"--use", Mode::Use, &Given::table},
    {"--build", Mode::Build, &Given::build},
    {"--help", Mode::Help, nullptr},
    {"--version", Mode::Version, nullptr},
    {"--database", Mode::None, &Given::database},
    {"--out", Mode::None, &Given::out},
    {"--program", Mode::None, &Given::program},
    {"--measures", Mode::None, &Given::measures},
    {"--scale", Mode::None, &Given::scale},
    {"--by-sex", Mode::None, nullptr},
    {"--ages", Mode::None, &Given::ages},
    {"--from", Mode::None, &Given::from},
    {"--to", Mode::None, &Given::to},
}};

// The options that only --build takes.
constexpr std::array<const char*, 7> kBuildOnly = {"--program", "--measures", "--scale", "--by-sex",
                                                   "--ages",    "--from",     "--to"};

// The match is exact and case-sensitive, so abbreviations are unknown options. The pointer leads
// into the constant table and stays valid for the whole run; nullptr means there is no such
// option.
const Option* Find(const QString& name) {
    for (const Option& option : kOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// The options in the result are default ones, so a caller must test the error text before using
// them. The message should be a finished sentence, as the pointer to --help is appended after it.
CommandLine Error(QString message) {
    return {{}, message + QStringLiteral(" Zobacz: tarvolin-norms --help")};
}

}  // namespace

// Works in passes: help and version, then splitting and storing the options, then the rules
// between options, then the values of --build. Later passes rely on earlier ones, for example on
// each option being seen at most once and on stored values not being empty.
CommandLine ParseCommandLine(const QStringList& arguments) {
    // Asking for help or the version is never a mistake, whatever else is given.
    for (Mode asked : {Mode::Help, Mode::Version}) {
        // The outer loop runs over the modes, so --help wins over --version whatever their order.
        // Whole arguments are compared, even one standing where a value is expected: "--out
        // --help" shows the help. "--help=x" does not match here and is refused below as a flag
        // with a value.
        for (const QString& argument : arguments) {
            const Option* option = Find(argument);
            if (option && option->mode == asked)
                return {{.mode = asked}, {}};
        }
    }
    Mode mode = Mode::None;
    Given given;
    QStringList seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool joined = false;  // --name=value
        if (const qsizetype equals = name.indexOf(QLatin1Char('='));
            name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            joined = true;
        }
        const Option* option = Find(name);
        if (!option) {
            if (!name.startsWith(QLatin1Char('-')))
                return Error(QStringLiteral("Nieoczekiwany argument bez opcji: %1.").arg(name));
            return Error(QStringLiteral("Nieznana opcja: %1.").arg(name));
        }
        // The name has already lost its "=value" part, so "--out=a --out b" counts as a repeat.
        if (seen.contains(name))
            return Error(QStringLiteral("Opcja %1 podana dwa razy.").arg(name));
        seen << name;
        if (option->value) {
            // Taking the next argument also moves i past it, so it is not read as an option
            // itself, even if it starts with dashes. A joined value does not look further:
            // "--out=" ends in the error below instead of swallowing the following argument.
            if (!joined && i + 1 < arguments.size())
                value = arguments[++i];
            if (value.isEmpty())
                return Error(QStringLiteral("Opcja %1 wymaga wartości.").arg(name));
            given.*(option->value) = value;
        } else if (joined) {
            return Error(QStringLiteral("Opcja %1 nie przyjmuje wartości.").arg(name));
        }
        // Two different modes, such as "--list --build X", are caught here; the same mode twice
        // has already been stopped as a repeated option.
        if (option->mode != Mode::None) {
            if (mode != Mode::None)
                return Error(QStringLiteral(
                    "Podaj tylko jedno z: --import, --list, --export, --remove, --use, --build."));
            mode = option->mode;
        }
    }
    if (mode == Mode::None)
        return Error(
            QStringLiteral("Podaj --import, --list, --export, --remove, --use albo"
                           " --build."));
    // These rules wait until the loop is over because options may come in any order: in "--out
    // a.csv --export X" the mode is still unknown when --out is read. --database has no such rule
    // and goes with every mode.
    if (seen.contains(QLatin1String("--out")) && mode != Mode::Export)
        return Error(QStringLiteral("Opcja --out dotyczy tylko --export."));
    if (mode != Mode::Build) {
        for (const char* only : kBuildOnly) {
            if (seen.contains(QLatin1String(only)))
                return Error(QStringLiteral("Opcja %1 dotyczy tylko --build.").arg(only));
        }
    }
    // For --build the file and table strings are empty; the new table's name travels in the build
    // request instead.
    Options o{.mode = mode,
              .database = given.database,
              .file = given.file,
              .table = given.table,
              .out = given.out};
    if (mode != Mode::Build)
        return {o, {}};

    // A reference into o, so filling r fills the options returned at the end.
    records::NormBuildRequest& r = o.build;
    r.name = given.build;
    // The remaining build options may be left out. The loop reports the first missing one in this
    // order.
    for (const char* needed : {"--program", "--measures", "--scale"}) {
        if (!seen.contains(QLatin1String(needed)))
            return Error(QStringLiteral("--build wymaga %1.").arg(needed));
    }
    bool number = false;
    r.program = given.program.toInt(&number);
    if (!number || r.program < 1 || r.program > 9)
        return Error(QStringLiteral("Program musi być liczbą od 1 do 9: %1.").arg(given.program));
    // Spaces around a name are dropped, and a repeated measure is kept once at its first place:
    // "errors, median_rt,errors" gives errors, then median_rt. The message quotes the word as it
    // was typed.
    for (const QString& word : given.measures.split(QLatin1Char(','))) {
        const std::optional<records::NormMeasure> measure = records::MeasureNamed(word.trimmed());
        if (!measure)
            return Error(QStringLiteral("Nieznana miara: %1 (median_rt, mean_rt, sd_rt, errors).")
                             .arg(word));
        if (!r.measures.contains(*measure))
            r.measures << *measure;
    }
    const std::optional<records::NormScale> scale = records::ScaleNamed(given.scale);
    if (!scale)
        return Error(
            QStringLiteral("Nieznana skala: %1 (sten, stanine, T, centile).").arg(given.scale));
    r.scale = *scale;
    r.bySex = seen.contains(QLatin1String("--by-sex"));
    QString wrongAge;
    // Without --ages this passes an empty string, so AgeBandsNamed decides what that means. On
    // failure the message quotes what it put in wrongAge.
    const std::optional<QList<records::AgeBand>> ages =
        records::AgeBandsNamed(given.ages, &wrongAge);
    if (!ages)
        return Error(
            QStringLiteral("Nieprawidłowy przedział wieku: %1 (np. 18-24, 60-).").arg(wrongAge));
    r.ageBands = *ages;
    // The assignment inside the condition happens only when the option was given; otherwise the
    // day keeps the request's default, an open end. The same holds for --to below.
    if (!given.from.isEmpty() && !(r.firstDay = tools::IsoDay(given.from)).isValid())
        return Error(QStringLiteral("Nieprawidłowa data --from: %1 (potrzebna RRRR-MM-DD).")
                         .arg(given.from));
    if (!given.to.isEmpty() && !(r.lastDay = tools::IsoDay(given.to)).isValid())
        return Error(
            QStringLiteral("Nieprawidłowa data --to: %1 (potrzebna RRRR-MM-DD).").arg(given.to));
    // Has to come last, since it judges the request as a whole and needs every field above filled
    // in.
    if (const std::optional<QString> fault = records::CheckNormBuildRequest(r))
        return Error(*fault);
    return {o, {}};
}

// The text has a single place marker, %1, in the --database paragraph. The smallest group size is
// written out as 30, while the tool's other messages print records::kMinimumNormGroup, so the two
// must be kept in step.
QString HelpText(const QString& defaultDatabase) {
    return QStringLiteral(
               "Użycie: tarvolin-norms [--database BAZA] --import PLIK.csv\n"
               "        tarvolin-norms [--database BAZA] --list\n"
               "        tarvolin-norms [--database BAZA] --export TABELA [--out PLIK.csv]\n"
               "        tarvolin-norms [--database BAZA] --remove TABELA\n"
               "        tarvolin-norms [--database BAZA] --use TABELA\n"
               "        tarvolin-norms [--database BAZA] --build TABELA --program N\n"
               "                       --measures MIARY --scale SKALA [--by-sex]\n"
               "                       [--ages 18-24,25-39,40-] [--from RRRR-MM-DD] [--to "
               "RRRR-MM-DD]\n"
               "\n"
               "Tabele norm programu Tarvolin, bez okna. Tabela zamienia surowy wynik\n"
               "badania (medianę, średnią lub odchylenie standardowe czasów reakcji w sekundach\n"
               "albo liczbę błędów br + nP + nnr) na wynik standardowy według płci i wieku\n"
               "badanego w dniu badania. Wyższy wynik zawsze oznacza lepszy rezultat (krótsze\n"
               "czasy, mniej błędów). Tabele są w bazie danych, więc wspólne dla stanowisk.\n"
               "\n"
               "  --import PLIK      dodaje tabele z pliku CSV (tabela o tej samej nazwie jest\n"
               "                     zastępowana); plik z jakimkolwiek błędem jest odrzucany\n"
               "                     w całości. Tabela dla programu bez tabeli w użyciu staje\n"
               "                     się tabelą w użyciu.\n"
               "  --list             wszystkie tabele: program, nazwa, skala, liczba pasm,\n"
               "                     czy w użyciu, skąd pochodzi\n"
               "  --export TABELA    tabela jako CSV, w tej samej postaci, którą czyta --import\n"
               "  --remove TABELA    usuwa tabelę\n"
               "  --use TABELA       ustawia tabelę jako używaną dla jej programu\n"
               "  --build TABELA     buduje tabelę z pełnych, nieoznaczonych badań programu:\n"
               "                     ranga centylowa ze środka rang, wartość z rozkładu\n"
               "                     normalnego, skala (sten 2z+5,5; stanin 2z+5; T 10z+50;\n"
               "                     centyl), zaokrąglenie i obcięcie do skali; grupa mniejsza\n"
               "                     niż 30 badań nie dostaje pasm\n"
               "  --program N        program badania, 1-9\n"
               "  --measures MIARY   median_rt, mean_rt, sd_rt, errors, rozdzielone przecinkami\n"
               "  --scale SKALA      sten (1-10), stanine (1-9), T (20-80) albo centile (1-99)\n"
               "  --by-sex           osobne grupy kobiet i mężczyzn\n"
               "  --ages PRZEDZIAŁY  grupy wieku w latach, np. 18-24,25-39,40- (koniec otwarty)\n"
               "  --from, --to       tylko badania zakończone od / do tego dnia\n"
               "  --database BAZA    plik bazy danych albo postgresql://użytkownik@host/baza\n"
               "                     (domyślnie %1)\n"
               "  --out PLIK         zapis do pliku zamiast na standardowe wyjście (prawa 0600)\n"
               "  --help             ten opis\n"
               "  --version          wersja programu\n"
               "\n"
               "CSV: table, program, measure, sex, age_from, age_to, scale, score, raw_from,\n"
               "raw_to; jeden wiersz na pasmo, wiersz nagłówka, UTF-8, kropka dziesiętna.\n"
               "Puste sex to każda płeć, pusty wiek to koniec otwarty; oba końce zakresów\n"
               "należą do pasma. Czasy porównuje się z dokładnością do 0,01 s.\n"
               "\n"
               "Kod wyjścia: 0 po powodzeniu, 1 przy błędzie, 2 przy złych opcjach; przyczyna\n"
               "błędu w jednej linii na standardowym wyjściu błędów.\n")
        .arg(defaultDatabase);
}

}  // namespace tarvolin::norms
