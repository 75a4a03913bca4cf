#include "models/shared_from.h"

#include <QRegularExpression>

#include <algorithm>

QString shareOwnerName(const QString& email, const QString& nobody) {
    if (email.isEmpty()) return nobody;
    const qsizetype at = email.indexOf(u'@');
    if (at <= 0) return email;
    // Its tag after "+" left out; separators between words, and words without a letter or a
    // digit, say nothing of a name.
    static const QRegularExpression separators(QStringLiteral("[._-]"));
    QStringList words = email.left(at).section(u'+', 0, 0).split(separators, Qt::SkipEmptyParts);
    words.removeIf([](const QString& word) { return std::none_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }); });
    if (words.isEmpty()) return nobody;
    for (QString& word : words) word[0] = word[0].toUpper();
    return words.join(u' ');
}
