/*
 * Reads, checks and writes the station's ini file. Loading is lenient: it starts from the defaults
 * and replaces each field only by a usable saved value. Saving is strict: it checks everything
 * before it touches the folder or the file, and returns the reason for a refusal. CurrentStation
 * lays the command line's database over the loaded settings without writing it back.
 */
#include "records/StationSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

#include "records/DatabaseFile.h"
#include "records/PostgresLocation.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

const QString kName = QStringLiteral("stanowisko/nazwa");
const QString kDatabase = QStringLiteral("stanowisko/baza");
// Counted in QString's UTF-16 units, so a character outside the basic plane takes two.
constexpr int kMaxNameLength = 100;

QString DefaultName() {
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("stanowisko") : host;
}

// An ini value with an unquoted comma, such as A, B, is read by QSettings as a list, not a text;
// it counts as missing here.
QString SavedText(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    return value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
}

}  // namespace

QString StationSettingsFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("stanowisko.ini"));
}

StationSettings LoadStationSettings(const QString& file) {
    StationSettings station{DefaultName(), DefaultDatabaseLocation()};
    const QFileInfo info(file);
    // Only a regular file: a FIFO or a device would block the start.
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return station;
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return station;
    // A longer name edited into the file is cut, so 120 units load as the first 100, while saving
    // refuses such a name.
    if (const QString name = SavedText(settings, kName); !name.isEmpty())
        station.name = name.left(kMaxNameLength);
    if (const QString database = SavedText(settings, kDatabase); !database.isEmpty())
        station.database = database;
    return station;
}

Result<void> SaveStationSettings(const StationSettings& station, const QString& file) {
    const QString name = station.name.trimmed();
    if (name.isEmpty())
        return StoreError::withMessage(Kind::Invalid, QStringLiteral("Podaj nazwę stanowiska."));
    if (name.size() > kMaxNameLength || name.contains(QChar(u'\0')))
        return StoreError::withMessage(
            Kind::Invalid, QStringLiteral("Nazwa stanowiska może mieć najwyżej 100 znaków."));
    const QString database = station.database.trimmed();
    // Only a server location is parsed here; a file path is accepted as it is and first tried when
    // the database is opened.
    if (IsServerLocation(database)) {
        if (Result<PostgresLocation> parsed = ParsePostgresLocation(database); !parsed)
            return parsed.error();
    }
    const QFileInfo info(file);
    if (!MakePrivateFolder(info.absolutePath()))
        return StoreError::withMessage(
            Kind::ReadOnly, QStringLiteral("Nie można utworzyć folderu ustawień stanowiska."));
    // An existing folder or device under this name is refused before QSettings opens it.
    if (info.exists() && !info.isFile())
        return StoreError::withMessage(
            Kind::Unreadable, QStringLiteral("Plik ustawień stanowiska nie jest zwykłym plikiem."));
    {
        // The block ends the QSettings object before the permissions are set, so no later write of
        // its own follows them.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(kName, name);
        // The default is stored as no entry at all, so a station without its own choice follows
        // DefaultDatabaseLocation() at each start.
        if (database.isEmpty() || database == DefaultDatabaseLocation())
            settings.remove(kDatabase);
        else
            settings.setValue(kDatabase, database);
        // Without sync() the write would wait, and status() could not yet report its failure.
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return StoreError::withMessage(
                Kind::ReadOnly, QStringLiteral("Nie można zapisać ustawień stanowiska."));
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return {};
}

StationSettings CurrentStation(const QString& databaseOption, const QString& file) {
    StationSettings station = LoadStationSettings(file);
    // An option of blanks alone counts as not given.
    if (!databaseOption.trimmed().isEmpty())
        station.database = databaseOption.trimmed();
    return station;
}

// USERNAME is the Windows variable; with neither set the name is empty.
QString LoginName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user;
}

// Fields other than the outbox path keep StoreOptions' own defaults.
StoreOptions StationStoreOptions() {
    StoreOptions options;
    options.outboxPath = DefaultOutboxLocation();
    return options;
}

}  // namespace tarvolin::records
