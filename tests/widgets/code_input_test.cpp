/*
 * Checks the six-digit code input through its hidden line editor and its six drawn boxes. A helper
 * window types, pastes and moves the focus, and records each value passed to the change and
 * completion callbacks, so the tests can compare what the user sees with what the owner is told.
 * The cases cover which characters are kept, when a code counts as complete, which box is active,
 * how errors and disabling colour the boxes, and what the editor refuses to do. Where colours are
 * compared at rest, reduced motion makes them jump to their final value.
 */
#include "widgets/code_input.h"

#include "animation_seek.h"
#include "widget_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A shown, active window holding one code input and a button to take the focus elsewhere.
struct CodeWindow {
    // Both callbacks are replaced with the recorders, whatever the caller set. They capture this,
    // so a CodeWindow must stay where it was built and not be copied or moved.
    explicit CodeWindow(CodeInput::Options options = {}) {
        options.onChanged = [this](const QString& text) { changes << text; };
        options.onCompleted = [this](const QString& text) { completions << text; };
        auto* layout = new QVBoxLayout(&window);
        input = new CodeInput(std::move(options));
        layout->addWidget(input);
        other = new QPushButton(QStringLiteral("Elsewhere"));
        layout->addWidget(other);
        window.resize(400, 200);
        window.show();
        // Keyboard focus takes effect only in an active window, and the active box depends on
        // focus, so activation is awaited before the editor is focused.
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        input->editor()->setFocus();
    }
    QString shown() const {
        QString digits;
        // Reads the boxes instead of the editor's text, with "_" for an empty one: the value 12
        // gives "12____".
        for (int i = 0; i < 6; ++i) digits += input->box(i).digit.isEmpty() ? QStringLiteral("_") : input->box(i).digit;
        return digits;
    }
    void paste(const QString& text) {
        // Goes through the application's clipboard and the paste shortcut, so the editor's real
        // paste path runs.
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(input->editor(), QKeySequence::Paste);
    }
    void type(const QString& text) { QTest::keyClicks(input->editor(), text); }

    QWidget window;
    CodeInput* input;
    QPushButton* other;
    QStringList changes;
    QStringList completions;
};

}  // namespace

TEST(CodeInput, APasteKeepsTheFirstSixDigitsOfTheClipboardInPlaceOfTheValue) {
    struct Case {
        const char* before;
        const char* pasted;
        const char* after;
        int completions;
    };
    const Case cases[] = {
        {"", "a1 2-3b4c56", "123456", 1},
        {"", "123456789", "123456", 1},
        {"98", "1234", "1234__", 0},   // replaced, not extended
        {"12", "abc", "12____", 0},    // no digit: nothing changes
        {"", "\u0661\u0662 12", "12____", 0},   // only ASCII digits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        CodeWindow w;
        w.type(QString::fromUtf8(c.before));
        w.changes.clear();
        w.paste(QString::fromUtf8(c.pasted));
        EXPECT_EQ(w.shown(), QString::fromUtf8(c.after));
        // The values typed beforehand are too short to complete, so the count comes from the paste
        // alone.
        EXPECT_EQ(w.completions.size(), c.completions);
        if (c.completions) EXPECT_EQ(w.completions.first(), QStringLiteral("123456"));
        // The cursor has to end behind the last digit, or the next one typed would land in the
        // middle.
        EXPECT_EQ(w.input->editor()->cursorPosition(), w.input->text().size());
    }
}

TEST(CodeInput, TakesNeitherLettersNorASeventhDigit) {
    CodeWindow w;
    w.type(QStringLiteral("abc"));
    EXPECT_EQ(w.input->text(), QString());
    EXPECT_TRUE(w.changes.isEmpty());
    w.type(QStringLiteral("12a"));
    EXPECT_EQ(w.input->text(), QStringLiteral("12"));
    // One report for each accepted digit; the letter typed after them adds none.
    EXPECT_EQ(w.changes, (QStringList{"1", "12"}));
    w.type(QStringLiteral("34567"));
    EXPECT_EQ(w.input->text(), QStringLiteral("123456"));
    EXPECT_EQ(w.changes, (QStringList{"1", "12", "123", "1234", "12345", "123456"}));   // the 7 was no change
    EXPECT_EQ(w.completions, QStringList{"123456"});
}

TEST(CodeInput, ASetValueKeepsOnlyItsFirstSixDigits) {
    struct Case {
        const char* given;
        const char* kept;
    };
    const Case cases[] = {
        {"12a3-4", "1234"},
        {"12345678", "123456"},
        {" 9 8 7 6 5 4 3", "987654"},
        {"abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        CodeWindow w;
        // A value set by code passes the same filter as a paste: "12a3-4" keeps 1234, and a long
        // one is cut after six digits.
        w.input->setText(QString::fromUtf8(c.given));
        EXPECT_EQ(w.input->text(), QString::fromUtf8(c.kept));
        EXPECT_EQ(w.input->editor()->cursorPosition(), w.input->text().size());
    }
}

TEST(CodeInput, AValueSetBeforeItIsShownIsNoCompletion) {
    QStringList changes;
    QStringList completions;
    CodeInput::Options options;
    options.onChanged = [&](const QString& text) { changes << text; };
    options.onCompleted = [&](const QString& text) { completions << text; };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* input = new CodeInput(std::move(options));
    layout->addWidget(input);
    // Set before the window is shown; the boxes fill at once, but neither callback may run.
    input->setText(QStringLiteral("123456"));
    EXPECT_EQ(input->box(5).digit, QStringLiteral("6"));
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(completions.isEmpty());

    // From the first show on, the full value it started with counts as already reported.
    input->editor()->setFocus();
    QTest::keyClick(input->editor(), Qt::Key_Backspace);
    QTest::keyClicks(input->editor(), QStringLiteral("7"));
    // Backspace leaves 12345, which is a change but no completion; the 7 makes 123457, which is
    // both.
    EXPECT_EQ(changes, (QStringList{"12345", "123457"}));
    EXPECT_EQ(completions, QStringList{"123457"});
}

TEST(CodeInput, CompletesOnTheStepToSixDigitsAndOnEnterWithSix) {
    CodeWindow w;
    w.type(QStringLiteral("12345"));
    // Enter with five digits must do nothing; with six, further down, it reports the code again
    // though the value has not changed.
    QTest::keyClick(w.input->editor(), Qt::Key_Return);
    EXPECT_TRUE(w.completions.isEmpty());
    w.type(QStringLiteral("6"));
    EXPECT_EQ(w.completions, QStringList{"123456"});
    QTest::keyClick(w.input->editor(), Qt::Key_Enter);
    EXPECT_EQ(w.completions, (QStringList{"123456", "123456"}));
    // Deleting a digit and typing it again completes once more.
    QTest::keyClick(w.input->editor(), Qt::Key_Backspace);
    w.type(QStringLiteral("7"));
    EXPECT_EQ(w.completions.last(), QStringLiteral("123457"));
    EXPECT_EQ(w.completions.size(), 3);
}

TEST(CodeInput, TheActiveBoxTakesTheNextDigitOnlyWhileFocused) {
    ReducedMotionGuard still(true);
    CodeWindow w;
    w.type(QStringLiteral("123"));
    // Boxes count from 0, so after three digits the next one goes into box 3.
    EXPECT_EQ(w.input->activeBox(), 3);
    EXPECT_TRUE(w.input->box(3).active);
    EXPECT_EQ(w.input->box(3).border, AppColors::accent());
    EXPECT_DOUBLE_EQ(w.input->box(3).borderWidth, 1.6);
    EXPECT_GT(w.input->box(3).glow, 0);
    EXPECT_EQ(w.input->box(2).border, AppColors::textMuted());   // holds a digit
    EXPECT_EQ(w.input->box(4).border, AppColors::border());
    EXPECT_DOUBLE_EQ(w.input->box(4).borderWidth, 1.0);
    w.type(QStringLiteral("456"));
    EXPECT_EQ(w.input->activeBox(), 5);   // a full code keeps the last box active
    w.other->setFocus();
    // -1 means that no box is active, as happens once the focus has left.
    EXPECT_EQ(w.input->activeBox(), -1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.input->box(i).glow, 0) << i;
}

// The error state overrides both active and filled looks, and reaches the empty boxes too.
TEST(CodeInput, TheErrorStateColoursEveryBorderAndDigit) {
    ReducedMotionGuard still(true);
    CodeWindow w;
    w.type(QStringLiteral("12"));
    w.input->setHasError(true);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.input->box(i).border, AppColors::error());
        EXPECT_DOUBLE_EQ(w.input->box(i).borderWidth, 1.6);
        EXPECT_EQ(w.input->box(i).digitColor, AppColors::error());
    }
    w.input->setHasError(false);
    EXPECT_EQ(w.input->box(0).digitColor, AppColors::textPrimary());
}

TEST(CodeInput, BoxChangesMoveOver120msUnlessMotionIsReduced) {
    CodeWindow w;
    // Typing the first digit makes box 1 active, so its border starts to move from the resting
    // colour to the accent.
    w.type(QStringLiteral("1"));
    QTest::qWait(0);
    seekAnimations(w.input, 60ms);
    // At 60 of 120 ms the colour must match neither end, which proves that it blends.
    const QColor midway = w.input->box(1).border;
    EXPECT_NE(midway, AppColors::accent());
    EXPECT_NE(midway, AppColors::border());
    seekAnimations(w.input, 120ms);
    EXPECT_EQ(w.input->box(1).border, AppColors::accent());

    // Reduced from here on, so the next change must reach its final colours without any seeking.
    ReducedMotionGuard still(true);
    w.type(QStringLiteral("2"));
    EXPECT_EQ(w.input->box(2).border, AppColors::accent());
    EXPECT_EQ(w.input->box(1).border, AppColors::textMuted());
}

TEST(CodeInput, DisabledBoxesTakeTheOtherFillAndNoTyping) {
    ReducedMotionGuard still(true);
    CodeWindow w;
    w.input->setEnabled(false);
    EXPECT_EQ(w.input->box(0).fill, AppColors::surface2());
    // Key events are still sent to the editor; the disabled input must drop them.
    w.type(QStringLiteral("12"));
    EXPECT_EQ(w.input->text(), QString());
    w.input->setEnabled(true);
    EXPECT_EQ(w.input->box(0).fill, AppColors::surface1());
}

TEST(CodeInput, OffersNoMenuDropOrMouseSelection) {
    CodeWindow w;
    w.type(QStringLiteral("1234"));
    QLineEdit* editor = w.input->editor();
    EXPECT_EQ(editor->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(editor->acceptDrops());
    // A drag across the full width and then a double click, the two mouse gestures that select
    // text in a plain line editor.
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(2, editor->height() / 2));
    QTest::mouseMove(editor, QPoint(editor->width() - 2, editor->height() / 2));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(editor->width() - 2, editor->height() / 2));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(10, editor->height() / 2));
    EXPECT_FALSE(editor->hasSelectedText());
    // The clicks must not move the cursor away from the end of the four digits either.
    EXPECT_EQ(editor->cursorPosition(), 4);
}

TEST(CodeInput, SixBoxesOfTheGivenRatioFillTheWidth) {
    CodeInput input({});
    EXPECT_TRUE(input.hasHeightForWidth());
    // (6 boxes × 41) + 5 gaps of 8 = 286: each box 41 wide and 50 high.
    EXPECT_EQ(input.heightForWidth(286), 50);
}
