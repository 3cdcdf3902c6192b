/*
 * Replaces the null character and the escape character with two-character sequences before storage
 * and undoes that on reading; a text that holds nothing to replace is returned as it came.
 */
#include "records/ServerText.h"

#include <algorithm>

namespace tarvolin::records {

namespace {

bool NeedsEscape(QChar c) {
    return c.unicode() == 0 || c.unicode() == kServerTextEscape;
}

}  // namespace

QString EscapeServerText(const QString& text) {
    if (std::none_of(text.cbegin(), text.cend(), NeedsEscape))
        return text;  // shared, not copied: the common case
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c.unicode() == 0) {
            escaped.append(QChar(kServerTextEscape));
            escaped.append(QChar(kServerTextNul));
        } else if (c.unicode() == kServerTextEscape) {
            escaped.append(QChar(kServerTextEscape));
            escaped.append(QChar(kServerTextEscape));
        } else {
            escaped.append(c);
        }
    }
    return escaped;
}

QString UnescapeServerText(const QString& text) {
    // What stands before the first escape is taken over in one piece.
    const qsizetype first = text.indexOf(QChar(kServerTextEscape));
    if (first < 0)
        return text;
    QString plain = text.left(first);
    plain.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both characters of a sequence are consumed together, so U+E000 U+E000 U+E001 reads back
        // as U+E000 and U+E001, not as a null.
        if (c.unicode() == kServerTextEscape && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next.unicode() == kServerTextNul) {
                plain.append(QChar(u'\0'));
                ++i;
                continue;
            }
            if (next.unicode() == kServerTextEscape) {
                plain.append(c);
                ++i;
                continue;
            }
        }
        // An escape at the end, or before some other character, also ends up here.
        plain.append(c);
    }
    return plain;
}

}  // namespace tarvolin::records
