#include "stream/typing_bridge.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the phone takes before it confirmed that it takes any text: [A-Za-z0-9 .,:;@_/+-].
bool sendable(QStringView character) {
    if (character.size() != 1) return false;
    const char16_t c = character.front().unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           QStringView(u" .,:;@_/+-").contains(QChar(c));
}

// The start of the character (grapheme cluster) that holds position `at` of `text`.
qsizetype characterStart(const QString& text, qsizetype at) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    if (finder.isAtBoundary()) return at;
    return std::max<qsizetype>(0, finder.toPreviousBoundary());
}

// How many characters (grapheme clusters) `text` holds from `from`, a character start.
int charactersFrom(const QString& text, qsizetype from) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(from);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

}  // namespace

TypingBridge::TypingBridge(Send onText, Send onKey, Send onDropped)
    : onText_(std::move(onText)), onKey_(std::move(onKey)), onDropped_(std::move(onDropped)) {
    reset();
}

QString TypingBridge::reset() {
    last_ = QString(QChar(seed));
    phone_.clear();
    phoneAt_ = {0, 0};
    return last_;
}

void TypingBridge::update(const QString& text) {
    if (last_.startsWith(QChar(seed)) && !text.startsWith(QChar(seed))) {
        // The seed went, and everything after it with it. What the phone got of the field
        // goes first; then the seed's own Backspace reaches the text before it.
        erase(0);
        onKey_(u"backspace"_s);
        last_.clear();
        phoneAt_ = {0};
    }
    if (text == last_) return;

    const qsizetype limit = std::min(last_.size(), text.size());
    qsizetype common = 0;
    while (common < limit && last_[common] == text[common]) ++common;
    // Two different emoji share their high surrogate; half a character is never kept.
    if (common > 0 && last_[common - 1].isHighSurrogate()) --common;

    // The phone deletes whole characters: one that the cut falls inside goes entirely and
    // the part the field keeps is sent again.
    const qsizetype keep = phoneAt_[common];
    const qsizetype from = characterStart(phone_, keep);
    const QString carried = phone_.mid(from, keep - from);
    erase(from);
    phoneAt_.resize(common + 1);
    last_ = text;
    send(text, common, carried);
}

void TypingBridge::erase(qsizetype from) {
    for (int n = charactersFrom(phone_, from); n > 0; --n) onKey_(u"backspace"_s);
    phone_.truncate(from);
}

void TypingBridge::send(const QString& text, qsizetype from, QString carried) {
    QString out = std::move(carried);
    QString dropped;
    phone_ += out;
    const auto flush = [&] {
        if (!out.isEmpty()) onText_(std::exchange(out, QString()));
        if (!dropped.isEmpty()) onDropped_(std::exchange(dropped, QString()));
    };
    for (qsizetype i = from; i < text.size();) {
        const QChar c = text[i];
        if (c == u'\n') {
            flush();
            onKey_(u"enter"_s);
            phone_ += c;
            phoneAt_.append(phone_.size());
            ++i;
            continue;
        }
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView character = QStringView(text).mid(i, pair ? 2 : 1);
        if (c == QChar(seed) || (!pair && c.isSurrogate())) {
            // Not for the phone: the seed, or half of a character.
        } else if (!plainOnly_ || sendable(character)) {
            out += character;
            phone_ += character;
        } else {
            dropped += character;
        }
        if (pair) phoneAt_.append(phoneAt_.last());   // between the halves: never a cut point
        phoneAt_.append(phone_.size());
        i += character.size();
    }
    flush();
}
