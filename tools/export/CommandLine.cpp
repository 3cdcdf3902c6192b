/*
 * Turns an argument list into checked Options or a one-line Polish error, and supplies the help
 * text. ParseCommandLine first looks for a request for help or the version, then walks the
 * arguments once, looking each name up in kOptions and storing its raw value in Given. Rules that
 * depend on several options, and the dates, are checked only after that walk, because options may
 * come in any order. The first problem found ends the parsing through Error, so a caller sees one
 * message and default Options.
 */
#include "tools/export/CommandLine.h"

#include <array>

#include "tools/common/ToolLines.h"

namespace tarvolin::exporter {
namespace {

// The option values as given, before they are checked.
struct Given {
    QString database;
    QString examinee;
    // Both days stay as text until the whole command line is read, so that an error can quote what
    // was typed.
    QString from;
    QString to;
    QString out;
    QString report;
    QString examineeData;
};

// Every option: a mode, or a value for the mode. A mode may take a value too (a mode that
// names one record would).
struct Option {
    // Written with its dashes and without any equals sign, which is how the parser looks it up.
    const char* name;
    Mode mode;              // Mode::None for an option that is not a mode
    // A pointer to member lets one assignment in the parser fill whichever field the row names,
    // with no branch for each option.
    QString Given::*value;  // where its value goes; nullptr for a flag
};

// The size is written by hand: a thirteenth row does not compile until it is raised, and a size
// larger than the list would leave rows with a null name. A new mode also has to be added to the
// messages in ParseCommandLine that list the modes.
constexpr std::array<Option, 12> kOptions = {{
    {"--examinations", Mode::Examinations, nullptr},
    {"--trials", Mode::Trials, nullptr},
    {"--audit", Mode::Audit, nullptr},
    {"--report", Mode::Report, &Given::report},
    {"--examinee-data", Mode::ExamineeData, &Given::examineeData},
    {"--help", Mode::Help, nullptr},
    {"--version", Mode::Version, nullptr},
    {"--database", Mode::None, &Given::database},
    {"--examinee", Mode::None, &Given::examinee},
    {"--from", Mode::None, &Given::from},
    {"--to", Mode::None, &Given::to},
    {"--out", Mode::None, &Given::out},
}};

// The match is exact and case-sensitive, so a shortened name such as --exam is unknown. The result
// points into the constant table and stays valid; nullptr means there is no such option.
const Option* Find(const QString& name) {
    for (const Option& option : kOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// The Options returned are the defaults, with Mode::None. The hint is appended after a space, so a
// message should be a finished sentence with its full stop.
CommandLine Error(QString message) {
    return {{}, message + QStringLiteral(" Zobacz: tarvolin-export --help")};
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    // Asking for help or the version is never a mistake, whatever else is given.
    for (Mode asked : {Mode::Help, Mode::Version}) {
        // Whole arguments are compared, values included, so "--examinee --help" shows the help.
        // Help is searched for first and wins over --version in either order. "--help=x" does not
        // match here; the main loop refuses it as a flag given a value, so neither of these modes
        // gets past that loop.
        for (const QString& argument : arguments) {
            const Option* option = Find(argument);
            if (option && option->mode == asked)
                return {{.mode = asked}, {}};
        }
    }
    Mode mode = Mode::None;
    Given given;
    // Names only, without values: used to refuse repeats and, after the loop, to tell which
    // filters were given.
    QStringList seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool joined = false;  // --name=value
        // Only the first equals sign splits, so "--out=a=b.csv" gives the name --out and the value
        // a=b.csv. In an argument starting with two dashes the sign can be at index 2 at the
        // earliest, so the test for more than 0 just means it was found.
        if (const qsizetype equals = name.indexOf(QLatin1Char('='));
            name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            joined = true;
        }
        const Option* option = Find(name);
        if (!option) {
            // Not repeated back: a stray argument may be an examinee's code.
            if (!name.startsWith(QLatin1Char('-')))
                return Error(QStringLiteral("Nieoczekiwany argument bez opcji."));
            return Error(QStringLiteral("Nieznana opcja: %1.").arg(name));
        }
        // Neither the first nor the last value wins silently. A repeated mode, as in "--trials
        // --trials", gets this message too, because the check comes before the one for two modes.
        if (seen.contains(name))
            return Error(QStringLiteral("Opcja %1 podana dwa razy.").arg(name));
        seen << name;
        if (option->value) {
            // The next argument is taken as it stands, even if it begins with a dash, and the
            // increment keeps the loop from reading it again as an option. A joined value never
            // reaches for the next argument, so "--out= file.csv" fails as a missing value.
            if (!joined && i + 1 < arguments.size())
                value = arguments[++i];
            // Covers both an option at the end of the line and an explicit empty value. Because of
            // this, an empty field in Given later means that the option was not given.
            if (value.isEmpty())
                return Error(QStringLiteral("Opcja %1 wymaga wartości.").arg(name));
            given.*(option->value) = value;
        } else if (joined) {
            return Error(QStringLiteral("Opcja %1 nie przyjmuje wartości.").arg(name));
        }
        // Two different modes are refused as soon as the second is met: "--trials --audit" stops
        // at --audit.
        if (option->mode != Mode::None) {
            if (mode != Mode::None)
                return Error(
                    QStringLiteral("Podaj tylko jedno z: --examinations, --trials, --audit, "
                                   "--report, --examinee-data."));
            mode = option->mode;
        }
    }
    // Also the answer to an empty argument list, or to one with nothing but values such as
    // --database.
    if (mode == Mode::None)
        return Error(QStringLiteral(
            "Podaj --examinations, --audit, --trials, --report albo --examinee-data."));
    if (mode == Mode::Report || mode == Mode::ExamineeData) {
        // One record, named by itself; the filters of the lists mean nothing here.
        const QLatin1String modeName(mode == Mode::Report ? "--report" : "--examinee-data");
        // Refused rather than ignored, so that nobody believes a filter narrowed the output. The
        // first one in this order is reported, not the first one typed.
        for (const char* filter : {"--examinee", "--from", "--to"}) {
            if (seen.contains(QLatin1String(filter)))
                return Error(QStringLiteral("Opcja %1 nie dotyczy %2.").arg(filter, modeName));
        }
        // These two modes write a PDF file or a folder, so standard output cannot stand in for a
        // missing --out.
        if (given.out.isEmpty())
            return Error(mode == Mode::Report
                             ? QStringLiteral("--report wymaga --out PLIK.pdf.")
                             : QStringLiteral("--examinee-data wymaga --out FOLDER."));
    }
    // The two days are left out here and start as null dates; the checks below fill them in.
    Options o{.mode = mode,
              .database = given.database,
              .examinee = given.examinee,
              .out = given.out,
              .report = given.report,
              .examineeData = given.examineeData};
    // The assignment inside the condition runs only when --from was given. Text that is not a real
    // day ends the parsing, so from here on an invalid firstDay can only mean no lower bound; the
    // same holds for lastDay.
    if (!given.from.isEmpty() && !(o.firstDay = tools::IsoDay(given.from)).isValid())
        return Error(QStringLiteral("Nieprawidłowa data --from: %1 (potrzebna RRRR-MM-DD).")
                         .arg(given.from));
    if (!given.to.isEmpty() && !(o.lastDay = tools::IsoDay(given.to)).isValid())
        return Error(
            QStringLiteral("Nieprawidłowa data --to: %1 (potrzebna RRRR-MM-DD).").arg(given.to));
    // Compared only when both ends are given. Equal days pass and ask for that single day, while
    // --from 2026-03-02 with --to 2026-03-01 is refused.
    if (o.firstDay.isValid() && o.lastDay.isValid() && o.firstDay > o.lastDay)
        return Error(QStringLiteral("Data --from jest późniejsza niż --to."));
    return {o, {}};
}

// The text is kept by hand and nothing ties it to kOptions, so a changed option, file format or
// exit code has to be changed here as well. The default database fills the single %1; a percent
// sign followed by a digit anywhere else in the text would be taken as another place marker.
QString HelpText(const QString& defaultDatabase) {
    return QStringLiteral(
               "Użycie: tarvolin-export [--database BAZA] (--examinations | --trials)\n"
               "                        [--examinee KOD] [--from RRRR-MM-DD] [--to RRRR-MM-DD]\n"
               "                        [--out PLIK]\n"
               "        tarvolin-export [--database BAZA] --audit [--examinee KOD]\n"
               "                        [--from RRRR-MM-DD] [--to RRRR-MM-DD] [--out PLIK]\n"
               "        tarvolin-export [--database BAZA] --report ID --out PLIK.pdf\n"
               "        tarvolin-export [--database BAZA] --examinee-data KOD --out FOLDER\n"
               "\n"
               "Zapisuje badania z bazy danych programu Tarvolin jako CSV, raport PDF jednego\n"
               "badania albo wszystkie dane jednego badanego, bez okna.\n"
               "\n"
               "  --examinations     jeden wiersz na badanie: badany, czasy, wyniki, statystyki\n"
               "                     szczegółowych wyników i rangi w grupie odniesienia\n"
               "  --trials           jeden wiersz na bodziec szczegółowych wyników\n"
               "  --audit            dziennik zmian: kto, kiedy i co zrobił z danymi; kolumny\n"
               "                     moment, station, examiner, server_role, action,\n"
               "                     examination_id, examinee_id, details, od najnowszego\n"
               "                     wpisu; --examinee, --from i --to zawężają go do wpisów\n"
               "                     o tym badanym i z tych dni stanowiska\n"
               "  --report ID        raport PDF badania o tym identyfikatorze (examination_id),\n"
               "                     taki jak z menu Badania okna; wymaga --out\n"
               "  --examinee-data KOD\n"
               "                     wszystko, co baza przechowuje o badanym o tym kodzie, w\n"
               "                     nowym folderze --out (jak Badany → Dane badanego… w oknie):\n"
               "                     badany.pdf (dane badanego, raport każdego badania, wpisy\n"
               "                     dziennika zmian), badania.csv i bodzce.csv; folder nie\n"
               "                     może istnieć albo musi być pusty; powstaje z prawami 0700,\n"
               "                     pliki 0600, dopiero gdy wszystkie są zapisane\n"
               "  --database BAZA    plik bazy danych albo postgresql://użytkownik@host/baza\n"
               "                     (domyślnie %1)\n"
               "  --examinee KOD     tylko badania badanego o tym kodzie\n"
               "  --from RRRR-MM-DD  tylko badania zakończone tego dnia lub później\n"
               "  --to RRRR-MM-DD    tylko badania zakończone tego dnia lub wcześniej\n"
               "  --out PLIK         zapis do pliku zamiast na standardowe wyjście; plik ma\n"
               "                     prawa 0600 i powstaje dopiero po udanym eksporcie\n"
               "  --help             ten opis\n"
               "  --version          wersja programu\n"
               "\n"
               "Dzień badania to data jego zakończenia według zegara stanowiska, na którym się\n"
               "odbyło (ze strefą czasową stanowiska w chwili badania). Badania idą w kolejności\n"
               "zakończenia, od najstarszego.\n"
               "\n"
               "CSV: pola rozdzielone przecinkami, wiersze zakończone CR LF, UTF-8 bez BOM,\n"
               "jeden wiersz nagłówka, kropka jako separator dziesiętny. Chwile w ISO 8601 do\n"
               "sekundy, ze strefą stanowiska (2026-12-15T14:03:07+01:00). Czasy urządzenia\n"
               "(mean_s, min_s, max_s, stimulus_time, rt_s) w sekundach z dwiema cyframi po\n"
               "kropce; mediana, odchylenie standardowe i percentyle (median_s, sd_s, p10_s,\n"
               "p90_s) z trzema. Rangi (median_rank, errors_rank): ranga centylowa 0-100\n"
               "z jedną cyfrą po kropce, pusta przy grupie mniejszej niż 30 badań. Normy\n"
               "(norm_table, norm_scale, median_rt_score, mean_rt_score, sd_rt_score,\n"
               "errors_score): tabela norm używana dla programu i wyniki w jej skali; wynik\n"
               "pusty bez tabeli, bez badanego lub jego płci czy daty urodzenia, których\n"
               "wymaga grupa, bez grupy lub pasma dla wyniku (poza tabelą). Pole, które\n"
               "zaczyna się od =, +, - lub @, dostaje na początku znak '.\n"
               "\n"
               "Każdy udany eksport zostawia wpis w dzienniku zmian (eksport CSV albo raport)\n"
               "z filtrem i liczbą wierszy, bez danych osobowych.\n"
               "\n"
               "Kod wyjścia: 0 po udanym eksporcie, 1 przy błędzie, 2 przy złych opcjach;\n"
               "przyczyna błędu w jednej linii na standardowym wyjściu błędów.\n")
        .arg(defaultDatabase);
}

}  // namespace tarvolin::exporter
