#pragma once
// Texts on a PostgreSQL server, which cannot hold U+0000 in a TEXT value (SQLite can). The
// store writes every text there through EscapeServerText and reads it back through
// UnescapeServerText, so whatever a station keeps comes back exactly:
//   U+0000 -> U+E000 U+E001      U+E000 -> U+E000 U+E000      anything else: itself
// U+E000 and U+E001 are private-use characters: no keyboard types them and no font gives
// them a meaning, so nearly every text is stored as it is and reads the same in psql or
// pg_dump. The mapping works character by character, so equal texts stay equal and a text
// contained in another stays contained in it: unique keys and LIKE searches work on escaped
// texts. Escapes are made of private-use characters only, so a search for anything that can
// be typed never matches inside one.

#include <QString>

namespace tarvolin::records {

inline constexpr char16_t kServerTextEscape = u'\uE000';
inline constexpr char16_t kServerTextNul = u'\uE001';  // after the escape: U+0000

QString EscapeServerText(const QString& text);
// The inverse of EscapeServerText; an escape character it did not write is kept as it is.
QString UnescapeServerText(const QString& text);

}  // namespace tarvolin::records
