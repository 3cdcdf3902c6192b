/*
 * Turns codes, names and typed words into one folded form, so that stored keys and searches meet
 * in the same spelling; LikePattern then wraps such a word for a LIKE comparison.
 */
#include "records/SearchKey.h"

namespace tarvolin::records {

QString Fold(const QString& text) {
    // Decomposition splits a letter from its mark, so dropping the marks below leaves the base
    // letter: "ó" becomes "o".
    const QString decomposed = text.simplified().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded.append(c);
    }
    // Folding first turns "Ł" into "ł", so the single replacement below serves both.
    folded = folded.toCaseFolded();
    // The one Polish letter that does not decompose into a base letter and a mark.
    folded.replace(QChar(0x0142), QLatin1Char('l'));
    return folded;
}

QString CodeKey(const QString& code) {
    return Fold(code);
}

QString SearchKeyOf(const Examinee& examinee) {
    return Fold(examinee.code + QLatin1Char(' ') + examinee.surname + QLatin1Char(' ') +
                examinee.givenNames);
}

QStringList SearchWords(const QString& typed, int maxWords) {
    QStringList words = Fold(typed).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > maxWords)
        words.resize(maxWords);
    return words;
}

QString LikePattern(const QString& text, bool prefixOnly) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        // The escape is escaped too: "50%!" becomes "%50!%!!%".
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped.append(QLatin1Char('!'));
        escaped.append(c);
    }
    return (prefixOnly ? QString() : QStringLiteral("%")) + escaped + QLatin1Char('%');
}

}  // namespace tarvolin::records
