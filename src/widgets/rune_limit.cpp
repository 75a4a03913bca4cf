/*
 * Counts and cuts text by code points, stepping over a surrogate pair as one. An edit within the
 * limit passes unchanged.
 */
#include "widgets/rune_limit.h"

namespace {

// The UTF-16 length of the first `runes` runes of `text` (all of it when shorter).
qsizetype unitsOf(QStringView text, qsizetype runes) {
    qsizetype i = 0;
    // For a letter, a pair and a letter with runes 2, i goes 0, 1, 3. A surrogate without its
    // partner counts as one rune.
    for (qsizetype n = 0; n < runes && i < text.size(); ++n) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return i;
}

}  // namespace

int RuneLimit::lengthOf(QStringView text) {
    int runes = 0;
    for (qsizetype i = 0; i < text.size(); ++runes) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return runes;
}

QString RuneLimit::cut(const QString& text, int max) { return text.left(unitsOf(text, std::max(0, max))); }

QString RuneLimit::operator()(const QString&, const QString& after) const {
    return lengthOf(after) <= max_ ? after : cut(after, max_);
}
