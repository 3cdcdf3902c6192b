#pragma once
// Keys for finding people as the examiner types: case, Polish diacritics and runs of blanks
// do not matter ("łukasz  NOWAK" finds "Łukasz Nowak"). Computed here, stored beside the
// record, so every engine compares the same keys.

#include <QString>
#include <QStringList>

#include "records/Types.h"

namespace tarvolin::records {

// Trimmed, blanks collapsed, case folded, diacritics removed (ł -> l).
QString Fold(const QString& text);

// The examinee code's unique key: two codes with the same key are the same code.
QString CodeKey(const QString& code);

// The folded code, surname and given names, one blank apart: what a search looks in.
QString SearchKeyOf(const Examinee& examinee);

// The folded words of what was typed, at most `maxWords` of them.
QStringList SearchWords(const QString& typed, int maxWords);

// A LIKE pattern matching `text` anywhere (prefix only when `prefixOnly`); '!' escapes.
QString LikePattern(const QString& text, bool prefixOnly);

}  // namespace tarvolin::records
