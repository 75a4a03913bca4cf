/*
 * Checks how pasted text is cut into messages for the phone, and how the host keyboard adapts to
 * the phone's field. shape reduces a plan to short strings that show where the cuts fall, while
 * texts joins the pieces again to show that no character was lost or broken. The keyboard cases go
 * from the plain mapping functions to DeviceKeyboardField, which follows an ImeState and returns
 * to its defaults when there is none.
 */
#include "viewer/device_keyboard_field.h"
#include "viewer/host_keyboard.h"
#include "viewer/paste_plan.h"

#include "stream/ime_state.h"

#include <QInputMethodQueryEvent>
#include <gtest/gtest.h>

namespace {

// Each message as "enter" or "text:<length>".
QStringList shape(const PastePlan& plan) {
    QStringList lines;
    for (const StreamInput& input : plan.inputs) {
        const QJsonObject body = input.body();
        // A key message is listed under the name it carries, so "enter" is what is sent and not a
        // label made here. Text lengths count UTF-16 code units, so one face adds 2.
        if (body.value("type").toString() == u"key") lines.append(body.value("key").toString());
        else lines.append(QStringLiteral("text:%1").arg(body.value("text").toString().size()));
    }
    return lines;
}

QString texts(const PastePlan& plan) {
    QString all;
    // A body without a text value gives an empty string, so key messages add nothing and line
    // breaks do not show in the result.
    for (const StreamInput& input : plan.inputs) all += input.body().value("text").toString();
    return all;
}

const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");   // two code units

TEST(PastePlan, SplitsLinesAndLongTexts) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
        bool shortened;
    };
    // A message holds at most 500 code units, so 1200 become 500, 500 and 200. The whole paste
    // ends at 20000, so 25000 become 40 messages of 500 and shortened is set.
    const Case cases[] = {
        {"CR LF between two lines", QStringLiteral("first\r\nsecond"), {"text:5", "enter", "text:6"}, false},
        {"an empty line sends only its enter", QStringLiteral("a\n\nb"), {"text:1", "enter", "enter", "text:1"}, false},
        {"1200 characters", QString(1200, u'x'), {"text:500", "text:500", "text:200"}, false},
        {"25000 characters", QString(25000, u'x'), QStringList(40, QStringLiteral("text:500")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PastePlan plan = PastePlan::of(c.text);
        EXPECT_EQ(shape(plan), c.expected);
        EXPECT_EQ(plan.shortened, c.shortened);
    }
    EXPECT_EQ(PastePlan::of(QStringLiteral("first\r\nsecond")).lines, QSet<QString>({"first", "second"}));
}

TEST(PastePlan, NeverSplitsACharacterOfTwoCodeUnits) {
    // The 500th code unit would be the first half of a face: that message takes 499.
    const QString line = QString(499, u'x') + face + QString(10, u'y');
    const PastePlan plan = PastePlan::of(line);
    // The line has 499 + 2 + 10 = 511 code units; after the first 499, the face and the ten y make
    // 12.
    EXPECT_EQ(shape(plan), QStringList({"text:499", "text:12"}));
    EXPECT_EQ(texts(plan), line);

    // The same at the 20000 limit: the face that would be cut in half is left out whole.
    const QString longer = QString(19999, u'x') + face + QStringLiteral("tail");
    const PastePlan cut = PastePlan::of(longer);
    EXPECT_TRUE(cut.shortened);
    EXPECT_EQ(texts(cut), QString(19999, u'x'));

    // Faces throughout: every message holds whole faces.
    QString faces;
    for (int i = 0; i < 300; ++i) faces += face;
    const PastePlan many = PastePlan::of(faces);
    // 300 faces are 600 code units. As 500 is even, 250 whole faces fill the first message and the
    // other 50 make 100.
    EXPECT_EQ(shape(many), QStringList({"text:500", "text:100"}));
    for (const StreamInput& input : many.inputs) {
        const QString text = input.body().value("text").toString();
        EXPECT_TRUE(text.front().isHighSurrogate());
        EXPECT_TRUE(text.back().isLowSurrogate());
    }
}

TEST(PastePlan, AnEmptyTextSendsNothing) { EXPECT_TRUE(PastePlan::of(QString()).inputs.isEmpty()); }

TEST(HostKeyboard, FollowsThePhonesFieldKindAndAction) {
    struct TypeCase {
        const char* kind;
        Qt::InputMethodHints hints;
    };
    // An unknown kind falls back to no hints, the same as a missing kind below.
    const TypeCase types[] = {
        {"email", Qt::ImhEmailCharactersOnly},      {"number", Qt::ImhDigitsOnly},
        {"number_password", Qt::ImhDigitsOnly},     {"decimal", Qt::ImhFormattedNumbersOnly},
        {"phone", Qt::ImhDialableCharactersOnly},   {"url", Qt::ImhUrlCharactersOnly},
        {"datetime", Qt::ImhDate | Qt::ImhTime},    {"multiline", Qt::ImhMultiLine},
        {"something else", Qt::ImhNone},
    };
    for (const auto& c : types) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(HostKeyboard::typeFor(QString::fromLatin1(c.kind)), c.hints);
    }
    EXPECT_EQ(HostKeyboard::typeFor(std::nullopt), Qt::ImhNone);

    struct ActionCase {
        const char* action;
        Qt::EnterKeyType key;
    };
    // An unknown action ends as Done, whereas "none" is a known one and gives Return.
    const ActionCase actions[] = {
        {"go", Qt::EnterKeyGo},     {"search", Qt::EnterKeySearch},     {"send", Qt::EnterKeySend}, {"next", Qt::EnterKeyNext},
        {"previous", Qt::EnterKeyPrevious}, {"none", Qt::EnterKeyReturn}, {"done", Qt::EnterKeyDone}, {"other", Qt::EnterKeyDone},
    };
    for (const auto& c : actions) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(HostKeyboard::actionFor(QString::fromLatin1(c.action)), c.key);
    }
}

TEST(DeviceKeyboardField, TakesTheKeyboardOfThePhonesField) {
    DeviceKeyboardField field;
    ImeState ime;
    ime.kind = QStringLiteral("number_password");
    ime.action = QStringLiteral("search");
    ime.secure = true;
    field.follow(ime);
    // Hints combine, so single flags are tested and not the whole set. typeFor gives just the
    // digits for this kind; follow adds the other two for the secure field.
    EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhDigitsOnly));
    EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(field.inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeySearch));

    // Without a field the masking must be undone, or text typed later would still be hidden.
    field.follow(std::nullopt);
    EXPECT_FALSE(field.inputMethodHints().testFlag(Qt::ImhHiddenText));
    EXPECT_EQ(field.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyDone));
}

}  // namespace
