#include "widgets/app_text_field.h"

#include "accessibility_events.h"
#include "widget_fixtures.h"

#include "widgets/app_text_button.h"
#include "widgets/app_theme.h"
#include "widgets/field_error.h"
#include "widgets/press_scale.h"
#include "widgets/rune_limit.h"
#include "widgets/styled_text.h"

#include "support/pixels.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QStyleHints>
#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOption>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString astral = QString::fromUcs4(U"\U0001F600");   // one rune, two UTF-16 units

AppTextField::Options limited(int max) {
    AppTextField::Options options;
    options.hint = QStringLiteral("Name");
    options.maxRunes = max;
    return options;
}

// A field in a shown window, so focus and layout behave as on screen.
struct ShownField {
    explicit ShownField(AppTextField::Options options, const style::TextField& st = style::TextField::standard())
        : field(new AppTextField(std::move(options), &window, st)) {
        window.resize(360, 140);
        field->setGeometry(10, 10, 340, 120);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    AppTextField* field;
};

// A style whose caret is a colour in no palette, so a picture of the editor tells whether the
// caret is drawn.
style::TextField markedCaret() {
    style::TextField st;
    st.cursor = QColor(0xFF, 0x00, 0xFF);
    return st;
}

bool caretShown(const AppTextField& field, const style::TextField& st) {
    const QImage image = field.editor()->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (colorDistance(image.pixelColor(x, y), st.cursor.resolve()) < 40) return true;
    return false;
}

}  // namespace

TEST(RuneLimit, CountsAndCutsByCodePoint) {
    struct Case { QString text; int max; int runes; QString kept; };
    const Case cases[] = {
        {QStringLiteral("abc"), 5, 3, QStringLiteral("abc")},
        {QStringLiteral("abcdef"), 4, 6, QStringLiteral("abcd")},
        {astral + astral + QStringLiteral("x"), 2, 3, astral + astral},
        {QStringLiteral("a") + astral, 1, 2, QStringLiteral("a")},   // never half a pair
        {QString(), 0, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RuneLimit::lengthOf(c.text), c.runes);
        EXPECT_EQ(RuneLimit(c.max)({}, c.text), c.kept);
    }
}

TEST(AppTextField, PastingPastTheLimitKeepsTheFirstRunesWithTheCaretAtTheEnd) {
    ShownField shown(limited(64));
    QLineEdit* edit = qobject_cast<QLineEdit*>(shown.field->editor());
    edit->setFocus();
    QApplication::clipboard()->setText(QString(70, u'x'));
    edit->paste();
    EXPECT_EQ(shown.field->text(), QString(64, u'x'));
    EXPECT_EQ(edit->cursorPosition(), 64);
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST(AppTextField, AnAstralCharacterCountsOnceAgainstTheLimit) {
    ShownField shown(limited(3));
    QLineEdit* edit = qobject_cast<QLineEdit*>(shown.field->editor());
    edit->setFocus();
    edit->insert(QStringLiteral("ab") + astral);
    EXPECT_EQ(shown.field->text(), QStringLiteral("ab") + astral);
    EXPECT_EQ(shown.field->counterText(), QStringLiteral("3/3"));
    QTest::keyClicks(edit, QStringLiteral("z"));
    EXPECT_EQ(shown.field->text(), QStringLiteral("ab") + astral);
    EXPECT_EQ(edit->cursorPosition(), 4);   // after the pair, in UTF-16 units
}

TEST(AppTextField, FormattersSeeTheTextBeforeTheEditAndMayRejectIt) {
    AppTextField::Options options = limited(6);
    options.inputFormatters = {[](const QString& before, const QString& after) {
        for (QChar c : after)
            if (!c.isDigit()) return before;
        return after;
    }};
    QStringList changes;
    options.onChanged = [&](const QString& text) { changes << text; };
    ShownField shown(options);
    QSignalSpy signalled(shown.field, &AppTextField::textChanged);
    QLineEdit* edit = qobject_cast<QLineEdit*>(shown.field->editor());
    edit->setFocus();
    shown.field->setText(QStringLiteral("12"));
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, QStringLiteral("a"));
    EXPECT_EQ(shown.field->text(), QStringLiteral("12"));
    EXPECT_EQ(edit->cursorPosition(), 1);   // back where the rejected key went in
    QTest::keyClicks(edit, QStringLiteral("3"));
    EXPECT_EQ(shown.field->text(), QStringLiteral("132"));
    QTest::keyClicks(edit, QStringLiteral("4567"));   // the limit cuts after the formatters
    EXPECT_EQ(shown.field->text(), QStringLiteral("134567"));
    QTest::keyClicks(edit, QStringLiteral("8"));   // at the limit: nothing changes
    EXPECT_EQ(shown.field->text(), QStringLiteral("134567"));
    // Only the edits that changed the text are reported.
    const QStringList expected{QStringLiteral("132"), QStringLiteral("1342"), QStringLiteral("13452"),
                               QStringLiteral("134562"), QStringLiteral("134567")};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(signalled.count(), expected.size());
}

TEST(AppTextField, TheCounterShowsFromEightyPercentAndWarnsAtTheLimit) {
    AppTextField field(limited(64));
    struct Case { int runes; QString counter; bool warning; };
    const Case cases[] = {{0, {}, false}, {51, {}, false}, {52, QStringLiteral("52/64"), false},
                          {63, QStringLiteral("63/64"), false}, {64, QStringLiteral("64/64"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runes);
        field.setText(QString(c.runes, u'a'));
        EXPECT_EQ(field.counterText(), c.counter);
        EXPECT_EQ(field.counterColor(), c.warning ? AppColors::warning() : AppColors::textMuted());
    }
}

TEST(AppTextField, TheHintMovesToTheSmallLabelAndTheTextMovesDown) {
    AppTextField::Options plain;
    plain.hint = QStringLiteral("E-mail");
    ShownField withLabel(plain);
    AppTextField* field = withLabel.field;
    const int emptyTop = field->editorGeometry().top();
    EXPECT_FALSE(field->floatingLabelShown());
    EXPECT_EQ(field->editor()->accessibleName(), QString());   // the hint reads itself

    field->setText(QStringLiteral("a@b.c"));
    EXPECT_TRUE(field->floatingLabelShown());
    EXPECT_EQ(field->editorGeometry().top() - emptyTop, style::TextField::standard().labelShift);
    EXPECT_EQ(field->editor()->accessibleName(), QStringLiteral("E-mail"));

    plain.noFloatingLabel = true;
    ShownField bare(plain);
    const int bareTop = bare.field->editorGeometry().top();
    bare.field->setText(QStringLiteral("a@b.c"));
    EXPECT_FALSE(bare.field->floatingLabelShown());
    EXPECT_EQ(bare.field->editorGeometry().top(), bareTop);
}

TEST(AppTextField, AMultiLineFieldGrowsToItsLineLimitAndShiftsItsTextUnderTheLabel) {
    AppTextField::Options options;
    options.hint = QStringLiteral("Message");
    options.label = QStringLiteral("Your message");
    options.maxLines = 3;
    ShownField shown(options);
    AppTextField* field = shown.field;
    ASSERT_EQ(qobject_cast<QLineEdit*>(field->editor()), nullptr);
    const int oneLine = field->sizeHint().height();
    const int emptyTop = field->editorGeometry().top();

    const qreal shift = style::TextField::standard().multiLineLabelShift;
    field->setText(QStringLiteral("one"));
    EXPECT_EQ(field->editorGeometry().top() - emptyTop, shift);
    EXPECT_TRUE(field->floatingLabelShown());
    const int labelled = field->sizeHint().height();
    EXPECT_EQ(labelled - oneLine, shift);

    field->setText(QStringLiteral("one\ntwo"));
    const int twoLines = field->sizeHint().height();

    EXPECT_GT(twoLines, labelled);
    field->setText(QStringLiteral("one\ntwo\nthree"));
    const int threeLines = field->sizeHint().height();
    EXPECT_EQ(threeLines - twoLines, twoLines - labelled);
    field->setText(QStringLiteral("one\ntwo\nthree\nfour"));
    EXPECT_EQ(field->sizeHint().height(), threeLines);   // scrolls past its limit
}

TEST(AppTextField, AnErrorKeepsItsBorderWhileFocusedAndDropsTheGlow) {
    AppTextField::Options options;
    options.hint = QStringLiteral("Code");
    ShownField shown(options);
    shown.field->editor()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return shown.field->borderColor() == AppColors::accent(); }));
    EXPECT_TRUE(shown.field->glowShown());

    shown.field->setError(QStringLiteral("Wrong code"));
    EXPECT_EQ(shown.field->borderColor(), AppColors::error());
    EXPECT_FALSE(shown.field->glowShown());
    EXPECT_TRUE(shown.field->errorLine()->isVisible());
    EXPECT_EQ(shown.field->errorLine()->message(), QStringLiteral("Wrong code"));
}

TEST(AppTextField, ThePasswordEyeRevealsAndHides) {
    AppTextField::Options options;
    options.hint = QStringLiteral("Password");
    options.obscure = true;
    ShownField shown(options);
    QLineEdit* edit = qobject_cast<QLineEdit*>(shown.field->editor());
    auto* eye = shown.field->findChild<PressScale*>();
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->accessibleNode().label, QStringLiteral("Show password"));
    eye->activate();
    EXPECT_TRUE(shown.field->revealed());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->accessibleNode().label, QStringLiteral("Hide password"));
}

// A read-only field shows its text unfilled, takes no typing, shows no focus, caret, eye or
// counter and is no tab stop; made editable again it is the usual field.
TEST(AppTextField, ReadOnlyShowsItsTextAndTakesNoEdit) {
    AppTheme::applyStock();
    const style::TextField st = markedCaret();
    AppTextField::Options options = limited(4);
    options.obscure = true;
    int submits = 0;
    options.onSubmitted = [&](const QString&) { ++submits; };
    ShownField shown(options, st);
    AppTextField* field = shown.field;
    field->setText(QStringLiteral("abcd"));
    auto* eye = field->findChild<PressScale*>();
    ASSERT_NE(eye, nullptr);
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        field->setReadOnly(readOnly);
        EXPECT_EQ(field->isReadOnly(), readOnly);
        EXPECT_EQ(field->fillColor(), readOnly ? st.readOnlyFill.resolve() : st.fill.resolve());
        EXPECT_EQ(eye->isVisible(), !readOnly);
        EXPECT_EQ(field->counterText().isEmpty(), readOnly);
        EXPECT_EQ(bool(field->editor()->focusPolicy() & Qt::TabFocus), !readOnly);
        field->editor()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return field->editor()->hasFocus(); }));
        if (readOnly) {
            test::drainEvents();
            EXPECT_FALSE(field->glowShown());
            EXPECT_EQ(field->borderColor(), st.border.resolve());
        } else {
            EXPECT_TRUE(test::waitUntil([&] { return field->glowShown(); }));
        }
        EXPECT_EQ(caretShown(*field, st), !readOnly);
        QTest::keyClick(field->editor(), Qt::Key_Backspace);
        EXPECT_EQ(field->text(), readOnly ? QStringLiteral("abcd") : QStringLiteral("abc"));
        const int before = submits;
        QTest::keyClick(field->editor(), Qt::Key_Return);
        EXPECT_EQ(submits - before, readOnly ? 0 : 1);
        field->editor()->clearFocus();
    }
}

TEST(FieldError, OffersItsActionOnlyWithBothLabelAndAction) {
    FieldError bare(QStringLiteral("Taken"), QStringLiteral("Sign in"));
    EXPECT_EQ(bare.actionButton(), nullptr);
    int runs = 0;
    FieldError full(QStringLiteral("Taken"), QStringLiteral("Sign in"), [&] { ++runs; });
    ASSERT_NE(full.actionButton(), nullptr);
    full.actionButton()->activate();
    EXPECT_EQ(runs, 1);
}

TEST(FieldError, PutsItsActionAfterTheMessageAndUnderItWhenNarrow) {
    FieldError line(QStringLiteral("That name is taken"), QStringLiteral("Use it anyway"), [] {});
    AppTextButton* action = line.actionButton();
    ASSERT_NE(action, nullptr);
    QWidget* message = line.findChild<StyledText*>();
    ASSERT_NE(message, nullptr);
    const int gap = style::FieldError::standard().actionGap;
    const int both = message->sizeHint().width() + gap + action->sizeHint().width();

    line.resize(both + 200, line.heightForWidth(both + 200));
    line.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(action->x(), message->geometry().right() + 1 + gap);   // just after the text, not at the far end
    EXPECT_EQ(action->geometry().center().y(), message->geometry().center().y());

    line.resize(both - 1, line.heightForWidth(both - 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(action->x(), 0);
    EXPECT_GE(action->y(), message->geometry().bottom());
    EXPECT_GT(line.heightForWidth(both - 1), line.heightForWidth(both));
}

TEST(FieldError, IsALiveRegionReadWhenItShowsOrChanges) {
    AppTextField::Options options;
    options.hint = QStringLiteral("Code");
    ShownField shown(options);
    FieldError* line = shown.field->errorLine();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(line);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::AlertMessage);

    {
        SpokenLog spoken;   // a platform that speaks hears the message itself
        shown.field->setError(QStringLiteral("Wrong code"));
        shown.field->setError(QStringLiteral("Code expired"));
        shown.field->setError(std::nullopt);
        shown.field->setError(QStringLiteral("Code expired"));   // the same message, shown again
        EXPECT_EQ(spoken.messages, (QStringList{QStringLiteral("Wrong code"), QStringLiteral("Code expired"),
                                                QStringLiteral("Code expired")}));
    }
    shown.field->setError(std::nullopt);

    AccessibilityEventLog events;
    if (!QAccessible::isActive()) GTEST_SKIP() << "no accessibility backend on this platform";
    shown.field->setError(QStringLiteral("Wrong code"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Wrong code"));
    QList<QAccessible::Event> sent = events.of(line);
    EXPECT_TRUE(sent.contains(QAccessible::ObjectShow));
    EXPECT_TRUE(sent.contains(QAccessible::Alert));
    events.clear();
    shown.field->setError(QStringLiteral("Code expired"));
    sent = events.of(line);
    EXPECT_TRUE(sent.contains(QAccessible::NameChanged));
    EXPECT_TRUE(sent.contains(QAccessible::Alert));
}

// Only a one-line editor can hide its text, so only it gets the eye.
TEST(AppTextField, AMultiLineFieldGetsNoPasswordEye) {
    AppTextField::Options options;
    options.hint = QStringLiteral("Notes");
    options.obscure = true;
    options.maxLines = 3;
    ShownField shown(options);
    EXPECT_EQ(shown.field->findChild<PressScale*>(), nullptr);
}

TEST(AppTextField, CentresItsTrailingViewOnOneLineAndPutsItAlongTheLastOfMany) {
    struct Case { int maxLines; const char* name; };
    const Case cases[] = {{1, "one line"}, {3, "many lines"}};
    const int border = int(style::TextField::standard().borderWidth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTextField::Options options;
        options.hint = QStringLiteral("Address");
        options.maxLines = c.maxLines;
        struct Square : QWidget {
            QSize sizeHint() const override { return {20, 20}; }
        };
        auto* trailing = new Square;
        options.trailing = trailing;
        ShownField shown(options);
        shown.field->setText(QStringLiteral("one\ntwo\nthree"));
        QCoreApplication::processEvents();
        const QWidget* box = trailing->parentWidget();
        if (c.maxLines == 1)
            EXPECT_EQ(trailing->y(), (box->height() - trailing->height()) / 2);
        else
            EXPECT_EQ(trailing->geometry().bottom() + 1, box->height() - border);
    }
}

// A hidden password shows the style's character for each one typed.
TEST(AppTextField, HidesAPasswordBehindTheStylesCharacter) {
    AppTheme::applyStock();   // as the palette binding does at start
    style::TextField hashed = style::TextField::standard();
    hashed.obscuring = QLatin1Char('#');
    const style::TextField* styles[] = {&style::TextField::standard(), &hashed};
    for (const style::TextField* st : styles) {
        SCOPED_TRACE(QString(st->obscuring).toStdString());
        AppTextField::Options options;
        options.hint = QStringLiteral("Password");
        options.obscure = true;
        QWidget window;
        AppTextField field(options, &window, *st);
        auto* edit = qobject_cast<QLineEdit*>(field.editor());
        ASSERT_NE(edit, nullptr);
        field.setText(QStringLiteral("abc"));
        EXPECT_EQ(edit->displayText(), QString(3, st->obscuring));
    }
}

// The editors' text cursor is the style's colour, lit while focused and blinking at the
// platform's rate, on one line or many.
TEST(AppTextField, PaintsItsCursorInTheStylesColourAndBlinksIt) {
    AppTheme::applyStock();   // as the palette binding does at start
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    struct Case { int maxLines; const char* name; };
    const Case cases[] = {{1, "one line"}, {3, "many lines"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        const style::TextField st = markedCaret();
        AppTextField::Options options;
        options.hint = QStringLiteral("Name");
        options.maxLines = c.maxLines;
        ShownField shown(options, st);
        AppTextField* field = shown.field;
        const auto cursorShown = [&] { return caretShown(*field, st); };

        // Qt's own cursor, which inverts what lies under it, is gone.
        if (auto* line = qobject_cast<QLineEdit*>(field->editor())) {
            QStyleOption option;
            option.initFrom(line);
            EXPECT_EQ(line->style()->pixelMetric(QStyle::PM_TextCursorWidth, &option), 0);
        } else {
            EXPECT_EQ(qobject_cast<QPlainTextEdit*>(field->editor())->cursorWidth(), 0);
        }
        field->editor()->clearFocus();
        EXPECT_FALSE(cursorShown());
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("ab"));
        EXPECT_TRUE(cursorShown());
        if (flash <= 0) continue;   // the platform asks for a steady cursor
        clock.advance(std::chrono::milliseconds(flash / 2));
        EXPECT_FALSE(cursorShown());
        QTest::keyClick(field->editor(), Qt::Key_Left);   // a move lights it again
        EXPECT_TRUE(cursorShown());
        clock.advance(std::chrono::milliseconds(flash / 2));
        EXPECT_FALSE(cursorShown());
        clock.advance(std::chrono::milliseconds(flash / 2));
        EXPECT_TRUE(cursorShown());
    }
}
