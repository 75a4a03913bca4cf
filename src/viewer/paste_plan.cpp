/*
 * Turns pasted text into the ordered list of text and key inputs that types it: of() cuts it to
 * the limit, splits it at line breaks and stores each line in chunks measured by whole().
 */
#include "viewer/paste_plan.h"

#include <QStringList>

qsizetype PastePlan::whole(const QString& text, qsizetype from, qsizetype most) {
    const qsizetype length = std::min(most, text.size() - from);
    if (length <= 0) return 0;
    const qsizetype end = from + length;
    // Cutting between a high and a low surrogate would split one character in two.
    if (end < text.size() && length > 1 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) return length - 1;
    return length;
}

PastePlan PastePlan::of(const QString& text) {
    PastePlan plan;
    QString kept = text;
    if (kept.size() > limit) {
        kept.truncate(whole(kept, 0, limit));
        plan.shortened = true;
    }
    kept.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = kept.split(u'\n');
    plan.lines = QSet<QString>(lines.begin(), lines.end());
    bool first = true;
    for (const QString& line : lines) {
        // The key goes before every line but the first, so empty lines still count: "a\n\nb"
        // becomes a, enter, enter, b.
        if (!std::exchange(first, false)) plan.inputs.append(StreamInput::key(QStringLiteral("enter")));
        for (qsizetype at = 0; at < line.size();) {
            const qsizetype length = whole(line, at, chunk);
            plan.inputs.append(StreamInput::text(line.mid(at, length)));
            at += length;
        }
    }
    return plan;
}
