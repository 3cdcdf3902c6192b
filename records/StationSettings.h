#pragma once
// The station: its name, written into every examination it records, and the database it
// keeps them in (a file, or a centre's server). Kept in stanowisko.ini in the per-user
// config folder (~/.config/Tarvolin/), private to the user; the window's "Ustawienia
// stanowiska" edits them. `--database` on the command line overrides the database for one
// start. Never a password: a server location refuses one (PostgresLocation.h).

#include <QString>

#include "records/ExaminationStore.h"
#include "records/Result.h"

namespace tarvolin::records {

struct StationSettings {
    QString name;      // default: the machine's host name
    QString database;  // a file path or a server location; default: DefaultDatabaseLocation()
    friend bool operator==(const StationSettings&, const StationSettings&) = default;
};

// stanowisko.ini in the per-user config folder. Call it once the application's name is set.
QString StationSettingsFile();

// The saved settings, with the defaults for what is missing or empty. Never fails: a file
// that cannot be read (or is no regular file) gives the defaults.
StationSettings LoadStationSettings(const QString& file = StationSettingsFile());

// Saves `settings` after checking them (a name, a database location that can be used); an
// empty database saves the default. The file and its folder are made private (0600, 0700).
Result<void> SaveStationSettings(const StationSettings& settings,
                                 const QString& file = StationSettingsFile());

// What this start uses: the saved settings, with `databaseOption` (--database) in place of
// the saved database when it is given.
StationSettings CurrentStation(const QString& databaseOption = {},
                               const QString& file = StationSettingsFile());

// The login name of the user running the program: the examiner the records and the audit
// trail name.
QString LoginName();

// How a station opens its database: with its outbox (DefaultOutboxLocation()) in front of a
// server, so examinations are kept while the server is away.
StoreOptions StationStoreOptions();

}  // namespace tarvolin::records
