/*
 * Feeds a bridge the whole text of an input field after each change and checks what it emits: text
 * to send, key presses and characters held back. The seed normally leads the field, so a backspace
 * in an otherwise empty field still shows as a change. The bridge compares each text with the one
 * before, so the order of updates decides the result, and the recorded events are compared as one
 * list, order and repeats included.
 */
#include "stream/typing_bridge.h"

#include "support/qt_printers.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QString S = QString(QChar(TypingBridge::seed));

// Every message the bridge sent, in order: "text:…", "key:…", "dropped:…".
class Recorder {
public:
    // The callbacks append to events, which is constructed after the bridge and destroyed before
    // it, so they may run only between those two points.
    TypingBridge bridge{[this](const QString& t) { events << "text:" + t; },
                        [this](const QString& k) { events << "key:" + k; },
                        [this](const QString& d) { events << "dropped:" + d; }};
    QStringList events;
};

// Steps over each high and low surrogate pair as one character; a surrogate left without its
// partner makes the result false. Empty text passes.
bool wholeCharacters(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        else if (text[i].isSurrogate()) return false;
    }
    return true;
}

struct TypingCase {
    const char* name;
    // True is the state before the sync, where accents, emoji and punctuation are reported as
    // dropped instead of sent.
    bool plainOnly;
    QStringList edits;   // the field's text after each change
    QStringList expected;
};

TEST(TypingBridge, SendsWhatTheFieldGainedAndDeletesOnlyWhatThePhoneGot) {
    const QString family = QStringLiteral("👨‍👩‍👧");
    // A strict beginning of family, so going from one to the other cuts inside a single visible
    // character.
    const QString couple = QStringLiteral("👨‍👩‍");
    // Overtyping shows the rule: "hello" to "heX" shares "he", so three backspaces remove "llo"
    // and then "X" is sent. Dropped characters are left out of that count: "abéc" to "ab" costs
    // one backspace, for "c".
    const TypingCase cases[] = {
        {"a word one letter at a time", true,
         {S + "h", S + "he", S + "hel", S + "hell", S + "hello"},
         {"text:h", "text:e", "text:l", "text:l", "text:o"}},
        {"two lines pasted", true, {S + "first\nsecond"}, {"text:first", "key:enter", "text:second"}},
        {"backspace in the empty field", true, {""}, {"key:backspace"}},
        {"overtyping three characters", true,
         {S + "hello", S + "heX"},
         {"text:hello", "key:backspace", "key:backspace", "key:backspace", "text:X"}},
        {"removing at the end", true, {S + "abcd", S + "a"}, {"text:abcd", "key:backspace", "key:backspace", "key:backspace"}},
        {"before the sync accents, emoji and punctuation stay here", true,
         {S + "é", S + "é😀!", S + "é😀!?", S},
         {"dropped:é", "dropped:😀!", "dropped:?"}},
        {"after the sync they are sent", false, {S + "é", S + "é😀!"}, {"text:é", "text:😀!"}},
        {"a dropped character between sent ones costs no backspace", true,
         {S + "ab", S + "abé", S + "abéc", S + "ab"},
         {"text:ab", "dropped:é", "text:c", "key:backspace"}},
        {"a joined emoji is one character", false, {S + family, S}, {"text:" + family, "key:backspace"}},
        {"cutting into a joined emoji sends back what the field kept", false,
         {S + "a" + family, S + "a" + couple},
         {"text:a" + family, "key:backspace", "text:" + couple}},
        {"one emoji over another never sends half of one", false,
         {S + "😀", S + "😁"},
         {"text:😀", "key:backspace", "text:😁"}},
        {"a combining accent joins the letter before it", false,
         {S + "e", S + "e\u0301", S + "e"},
         {"text:e", "text:\u0301", "key:backspace", "text:e"}},
        {"a deleted line break is one backspace", true,
         {S + "a\nb", S + "a"},
         {"text:a", "key:enter", "text:b", "key:backspace", "key:backspace"}},
        {"an empty line sends only enter", true, {S + "a\n\nb"}, {"text:a", "key:enter", "key:enter", "text:b"}},
        {"clearing the field takes what was sent and the seed", true,
         {S + "ab", ""},
         {"text:ab", "key:backspace", "key:backspace", "key:backspace"}},
        {"text that replaced the seed is sent, and typing goes on from it", true,
         {S + "ab", "x", "xy", ""},
         {"text:ab", "key:backspace", "key:backspace", "key:backspace", "text:x", "text:y", "key:backspace", "key:backspace"}},
        {"a seed inside pasted text is not sent", true, {S + "a" + S + "b"}, {"text:ab"}},
        {"half a character waits for its other half", false,
         {S + "a" + QChar(0xD83D), S + "a😀"},
         {"text:a", "text:😀"}},
        {"an unchanged text sends nothing", true, {S + "a", S + "a"}, {"text:a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.bridge.setPlainOnly(c.plainOnly);
        for (const QString& edit : c.edits) r.bridge.update(edit);
        EXPECT_EQ(r.events, c.expected);
        // Equal lists alone would not explain a split emoji. 😀 and 😁 share their first UTF-16
        // unit, so a comparison by unit would send only the second half.
        for (const QString& event : r.events) EXPECT_TRUE(wholeCharacters(event)) << event.toStdString();
    }
}

// The reset makes the seed the whole known text, so "abc" can no longer be deleted by shortening
// the field. The two backspaces are for "d" and for the seed itself.
TEST(TypingBridge, AfterAResetOnlyTheSeedReachesOlderText) {
    Recorder r;
    r.bridge.update(S + "abc");
    EXPECT_EQ(r.bridge.reset(), S);
    EXPECT_EQ(r.bridge.last(), S);
    r.bridge.update(S + "d");
    r.bridge.update(S);
    r.bridge.update("");
    EXPECT_EQ(r.events, (QStringList{"text:abc", "text:d", "key:backspace", "key:backspace"}));
}

// Lifting the restriction does not resend what was dropped earlier: "ü" stays unsent and only the
// new "ö" goes out.
TEST(TypingBridge, TheSyncLetsEverythingThroughFromThenOn) {
    Recorder r;
    EXPECT_TRUE(r.bridge.plainOnly());
    r.bridge.update(S + "ü");
    r.bridge.setPlainOnly(false);
    r.bridge.update(S + "üö");
    r.bridge.update(S);   // ü never reached the phone: one backspace, for ö
    EXPECT_EQ(r.events, (QStringList{"dropped:ü", "text:ö", "key:backspace"}));
}

}  // namespace
