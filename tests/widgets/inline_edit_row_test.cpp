/*
 * Tests a row whose value is edited in place: what starts and ends an edit, which texts are
 * refused, and what reaches the save callback. The fixture's callback records each text in saves
 * and replies with answer, where no value means the save was accepted and a text becomes the row's
 * error. The row checks a text before it calls back, so a refused one leaves saves empty. Saving
 * is a coroutine, so tests that expect a save drain the events before looking at the outcome.
 */
#include "widgets/inline_edit_row.h"

#include "modal_fixtures.h"
#include "theme/app_colors.h"
#include "widgets/app_icon_button.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A row in a window, with a button to take the focus elsewhere, and the saves it asked for.
class InlineEditTest : public ::testing::Test {
protected:
    // The callback captures the fixture, so all rows made here share saves and answer. The label
    // also ends up, in lower case, in the action button's name, as in "Save device name".
    InlineEditRow* makeRow(QWidget* parent, QString value = QStringLiteral("Work phone"), QString placeholder = {}) {
        auto* made = new InlineEditRow({.label = QStringLiteral("Device name"),
                                        .value = std::move(value),
                                        .placeholder = std::move(placeholder),
                                        .hint = QStringLiteral("My Cloud Phone"),
                                        .maxLength = 64,
                                        .onSave = [this](QString text) -> QCoro::Task<std::optional<QString>> {
                                            saves << text;
                                            std::optional<QString> reply = answer;   // a copy: the answer stays set
                                            co_return reply;
                                        },
                                        .trailing = nullptr},
                                       parent);
        return made;
    }
    void SetUp() override {
        row = makeRow(&w.window);
        w.window.layout()->addWidget(row);
        // Lets the layout settle, since edit() works out its click from the row's height.
        test::drainEvents();
    }
    // Clicks near the left edge, on the row and not on its action button. A failed assert here
    // returns from this helper only, and the calling test goes on.
    void edit() {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, row->height() / 2));
        ASSERT_TRUE(test::waitUntil([&] { return row->field()->hasFocus(); }));
    }
    // Replaces the whole text, because insert deletes the selection first.
    void type(const QString& text) {
        // As typed; QTest cannot key characters beyond the basic plane.
        row->field()->selectAll();
        row->field()->insert(text);
    }

    ReducedMotionGuard still{true};
    ModalWindow w;
    InlineEditRow* row = nullptr;
    QStringList saves;
    std::optional<QString> answer;
};

TEST_F(InlineEditTest, EnterOnTheUnchangedTextSavesNothingAndStopsEditing) {
    edit();
    EXPECT_EQ(row->field()->text(), "Work phone");
    EXPECT_EQ(row->field()->selectedText(), "Work phone");
    EXPECT_EQ(row->actionButton()->accessibleName(), "Save device name");
    // Trimmed, this equals the old value, so Enter must count it as unchanged.
    type(QStringLiteral("  Work phone  "));
    w.key(Qt::Key_Return);
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_FALSE(row->isEditing());
    EXPECT_EQ(row->actionButton()->accessibleName(), "Edit device name");
}

TEST_F(InlineEditTest, RefusesBlankAndOverlongTextAndKeepsTheFocus) {
    struct Case { QString typed; std::optional<QString> error; };
    // One character that QString stores as two units. A limit checked against size() would see 128
    // for the 64 faces and refuse them.
    const QString face = QString::fromUcs4(U"\U0001F600");
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("It can't be empty")},
        {face.repeated(65), QStringLiteral("Keep it under 64 characters")},
        {face.repeated(64), std::nullopt},   // 128 UTF-16 units, 64 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        saves.clear();
        // A refused text leaves the row editing, so the next case types into the field that is
        // still open.
        if (!row->isEditing()) edit();
        type(c.typed);
        w.key(Qt::Key_Return);
        test::drainEvents();
        EXPECT_EQ(row->error(), c.error);
        EXPECT_EQ(row->isEditing(), c.error.has_value());
        if (c.error) {
            EXPECT_TRUE(saves.isEmpty());
            EXPECT_TRUE(row->field()->hasFocus());
        } else {
            EXPECT_EQ(saves, QStringList{c.typed});
        }
    }
}

TEST_F(InlineEditTest, ARefusedSaveKeepsTheFieldOpenWithTheAnswer) {
    // The row must show this reply word for word as its error.
    answer = QStringLiteral("This server can't change the model yet.");
    edit();
    type(QStringLiteral("Pixel 9"));
    // Saves with the button; the second attempt below uses Enter, so both ways are covered.
    QTest::mouseClick(row->actionButton(), Qt::LeftButton, {}, row->actionButton()->rect().center());
    test::drainEvents();
    EXPECT_EQ(saves, QStringList{"Pixel 9"});
    EXPECT_TRUE(row->isEditing());
    EXPECT_EQ(row->error(), answer);
    EXPECT_TRUE(row->field()->hasFocus());
    // The typed text stays after a refusal, ready to be sent again.
    EXPECT_EQ(row->field()->text(), "Pixel 9");

    // Now the callback accepts: the same text goes through, and the old error must disappear with
    // the edit.
    answer.reset();
    w.key(Qt::Key_Return);
    test::drainEvents();
    EXPECT_FALSE(row->isEditing());
    EXPECT_FALSE(row->error());
}

TEST_F(InlineEditTest, LeavingTheFieldSavesButAWindowLosingFocusDoesNot) {
    edit();
    type(QStringLiteral("Shop"));
    // This reason means that the whole window lost focus. The event is only sent, not caused, so
    // the field really keeps the focus until setFocus moves it below.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(row->field(), &away);
    EXPECT_TRUE(saves.isEmpty());
    w.page->setFocus(Qt::TabFocusReason);
    test::drainEvents();
    EXPECT_EQ(saves, QStringList{"Shop"});
    EXPECT_FALSE(row->isEditing());
}

TEST_F(InlineEditTest, EscapeRestoresTheValueAndClearsTheError) {
    edit();
    // A blank text is refused on Enter, which sets up the error that Escape has to clear.
    type(QStringLiteral(" "));
    w.key(Qt::Key_Return);
    ASSERT_TRUE(row->error());
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(row->isEditing());
    EXPECT_FALSE(row->error());
    EXPECT_EQ(row->shownText(), "Work phone");
    EXPECT_TRUE(saves.isEmpty());
}

TEST_F(InlineEditTest, AnEmptyValueShowsItsPlaceholderMuted) {
    auto* empty = makeRow(&w.window, QString(), QStringLiteral("Not set"));
    w.window.layout()->addWidget(empty);
    EXPECT_EQ(empty->shownText(), "Not set");
    EXPECT_TRUE(empty->showsPlaceholder());
    // Kept in a variable because shown is an iterator into this list and is used again after
    // setValue.
    const auto texts = empty->findChildren<StyledText*>();
    const auto shown = std::find_if(texts.begin(), texts.end(), [](StyledText* t) { return t->text() == "Not set"; });
    ASSERT_NE(shown, texts.end());
    EXPECT_EQ((*shown)->textStyle().color, AppColors::textMuted());
    empty->setValue(QStringLiteral("Pixel 8"));
    EXPECT_FALSE(empty->showsPlaceholder());
    // The same label turns from muted to the normal colour; it is not replaced by another.
    EXPECT_EQ((*shown)->textStyle().color, AppColors::textSecondary());
}

// The panel hears Escape only when the focused field lets it go.
TEST_F(InlineEditTest, EscapeInAPanelEndsTheEditAndLeavesThePanelOpen) {
    int closes = 0;
    // Filled in by the page builder, which the panel runs; the assert after draining the events
    // confirms that it has.
    InlineEditRow* inPanel = nullptr;
    auto* panel = new SidePanelPages(
        [&](QWidget* parent) {
            auto* page = new QWidget(parent);
            auto* layout = new QVBoxLayout(page);
            inPanel = makeRow(page);
            layout->addWidget(inPanel);
            layout->addStretch();
            return page;
        },
        [&] { ++closes; }, true, &w.window);
    panel->setGeometry(0, 0, 400, 300);
    panel->show();
    test::drainEvents();
    ASSERT_TRUE(inPanel);
    QTest::mouseClick(inPanel, Qt::LeftButton, {}, QPoint(10, inPanel->height() / 2));
    ASSERT_TRUE(test::waitUntil([&] { return inPanel->field()->hasFocus(); }));
    // Gives the edit a change to drop, so that Escape does not merely close an untouched field.
    QTest::keyClicks(inPanel->field(), QStringLiteral("x"));
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(inPanel->isEditing());
    // The field used up the first Escape. Had the panel heard it too, closes would already be 1.
    EXPECT_EQ(closes, 0);
    // Not editing any more, the next Escape is the panel's.
    w.key(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    // Deleted here because its callbacks refer to locals of this test, while its parent window
    // belongs to the fixture and lives longer.
    delete panel;
}

}  // namespace
