/*
 * Builds the errors that store operations hand back through Result. A caller picks a kind, which
 * selects a fixed Polish sentence, or supplies its own sentence; the technical detail travels
 * beside it and is never mixed into the message.
 */
#include "records/Result.h"

namespace tarvolin::records {

namespace {

QString StandardMessage(StoreError::Kind kind) {
    using Kind = StoreError::Kind;
    // No default label, so compilers that check enum switches can point out a kind added without a
    // sentence here.
    switch (kind) {
        case Kind::Invalid:
            return QStringLiteral("Dane są niepoprawne i nie zostały zapisane.");
        case Kind::NotFound:
            return QStringLiteral("Nie znaleziono takiego zapisu w bazie danych.");
        case Kind::Duplicate:
            return QStringLiteral("Badany o tym kodzie już istnieje.");
        case Kind::Unreadable:
            return QStringLiteral("Nie można odczytać pliku bazy danych.");
        case Kind::Corrupt:
            return QStringLiteral("Plik nie jest bazą danych albo baza danych jest uszkodzona.");
        case Kind::Foreign:
            return QStringLiteral("Plik jest bazą danych innego programu.");
        // CheckUsable replaces this sentence with one built from the table set's own words.
        case Kind::NewerSchema:
            return QStringLiteral(
                "Baza danych pochodzi z nowszej wersji programu. Nie została zmieniona.");
        case Kind::Locked:
            return QStringLiteral("Baza danych jest zajęta przez inny program. Spróbuj ponownie.");
        case Kind::ReadOnly:
            return QStringLiteral(
                "Bazy danych nie można zapisać (plik lub folder tylko do odczytu).");
        case Kind::Unavailable:
            return QStringLiteral("Serwer bazy danych nie odpowiada.");
        case Kind::Denied:
            return QStringLiteral("Serwer bazy danych odmówił dostępu temu kontu.");
        case Kind::Untrusted:
            return QStringLiteral(
                "Nie można potwierdzić tożsamości serwera bazy danych (jego certyfikatu).");
        case Kind::Superseded:
            return QStringLiteral(
                "Dane tego badanego zmieniono później na innym stanowisku; zachowano tamtą "
                "zmianę.");
        // Leaves the switch for the general sentence below, which also answers a value outside the
        // enum.
        case Kind::Failed:
            break;
    }
    return QStringLiteral("Błąd bazy danych.");
}

}  // namespace

// Members are filled by position, so their order in StoreError matters; needsVersion stays empty
// until a caller sets it.
StoreError StoreError::of(Kind kind, QString detail) {
    return {kind, StandardMessage(kind), std::move(detail)};
}

// The message is kept as given: an empty one does not fall back to the standard sentence.
StoreError StoreError::withMessage(Kind kind, QString message, QString detail) {
    return {kind, std::move(message), std::move(detail)};
}

}  // namespace tarvolin::records
