#pragma once

#include <QList>
#include <QString>

#include <functional>

// Turns the edits of the viewer's hidden text field into "text" and "key" messages for the
// phone, so that the computer's own input methods compose what is typed. The field starts
// with one zero-width space, the seed, whose deletion stands for a Backspace on an empty
// field. Until the phone confirms that it takes any text, only plain ASCII is sent.
//
// The bridge remembers what the phone actually got, so a deletion in the field removes
// only that, one Backspace per character as the phone counts them (grapheme clusters).
class TypingBridge {
public:
    using Send = std::function<void(const QString&)>;

    static constexpr char16_t seed = u'\u200B';
    // The viewer puts the seed back when the field's text grows longer than this.
    static constexpr qsizetype reseedAbove = 240;

    // `onText` and `onKey` send a "text" and a "key" message; `onDropped` hears of the
    // characters that were not sent.
    TypingBridge(Send onText, Send onKey, Send onDropped);

    // The field's new text.
    void update(const QString& text);
    // Forgets the field's text and gives the seed back, for the caller to put into the field.
    QString reset();

    bool plainOnly() const { return plainOnly_; }
    // False once the phone confirmed that it takes typed text in full.
    void setPlainOnly(bool plainOnly) { plainOnly_ = plainOnly; }
    const QString& last() const { return last_; }

private:
    void send(const QString& text, qsizetype from, QString carried);
    void erase(qsizetype from);

    Send onText_;
    Send onKey_;
    Send onDropped_;
    bool plainOnly_ = true;
    QString last_;
    // What the phone holds of the field's text since the last reset: the characters sent,
    // with a line feed for each "enter".
    QString phone_;
    // For each position in `last_`, how much of `phone_` stands before it.
    QList<qsizetype> phoneAt_;
};
