// The two search boxes as their owners use them: what typing and the clear button report, when
// the clear button shows, and how the field follows a text shared with others.

#include "widgets/search_field.h"

#include "widget_fixtures.h"

#include "theme/app_text.h"
#include "widgets/app_theme.h"
#include "widgets/focus_handle.h"
#include "widgets/press_scale.h"
#include "widgets/shared_text.h"
#include "widgets/toolbar_search.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Asks through the accessibility interface, so it gets what a screen reader gets, whichever
// property of the widget supplies the name.
QString fieldNameOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

// The shown widget under `root` that a screen reader calls `name`.
QWidget* named(QWidget* root, const QString& name) {
    // A hidden widget keeps its name, so the visibility check is what makes a hidden clear button
    // come back as null. The root itself is not searched.
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->isVisible() && fieldNameOf(widget) == name) return widget;
    return nullptr;
}

// Search boxes in a shown, active window, one under the other.
struct Window {
    // Adding the boxes to the layout makes them children of the window, which deletes them with
    // itself. What a box points to (its shared text, its reports, its focus handle) must therefore
    // be declared before the Window in a test, so that it is destroyed after it.
    explicit Window(QList<QWidget*> boxes) {
        auto* column = new QVBoxLayout(&window);
        for (QWidget* box : boxes) column->addWidget(box);
        // The stretch takes the spare height, so the boxes are not pulled taller than they ask to
        // be.
        column->addStretch(1);
        window.resize(420, 200);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        // Lets posted layout and focus events run, so the tests can read sizes and focus straight
        // away.
        QCoreApplication::processEvents();
    }
    QWidget window;
};

// Builds a field that appends each reported value to `reports`. The field has no parent until a
// Window takes it in, and both pointers are kept by it, so they must outlive it.
SearchField* searchField(SharedText* text, QStringList* reports, bool autofocus = false) {
    SearchField::Options options;
    options.controller = text;
    options.hint = QStringLiteral("Search conversations");
    options.onChanged = [reports](const QString& value) { *reports << value; };
    options.autofocus = autofocus;
    return new SearchField(options);
}

}  // namespace

TEST(SearchField, TheFirstCharacterIsReportedAndBringsTheClearButton) {
    SharedText text;
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    Window shown({field});
    EXPECT_EQ(field->height(), 44);
    EXPECT_FALSE(field->clearShown());
    // The button exists all along; it is not found because it is hidden.
    EXPECT_EQ(named(&shown.window, QStringLiteral("Clear search")), nullptr);

    QLineEdit* editor = field->editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("b"));
    EXPECT_EQ(reports, QStringList{QStringLiteral("b")});
    EXPECT_EQ(text.text(), QStringLiteral("b"));
    EXPECT_TRUE(field->clearShown());
    EXPECT_EQ(named(&shown.window, QStringLiteral("Clear search")), field->clearButton());
    // Two keys make two reports, each with the whole text so far and not just the new character.
    QTest::keyClicks(editor, QStringLiteral("il"));
    EXPECT_EQ(reports, (QStringList{QStringLiteral("b"), QStringLiteral("bi"), QStringLiteral("bil")}));
}

TEST(SearchField, TheClearButtonEmptiesTheFieldAndReportsEmptyOnce) {
    SharedText text;
    // Set before the field is built, so the report checked below can come from the click alone.
    text.setText(QStringLiteral("billing"));
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    Window shown({field});
    ASSERT_TRUE(field->clearShown());
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    // QString() equals any empty string, so this holds whether the reported text is null or merely
    // empty.
    EXPECT_EQ(reports, QStringList{QString()});
    EXPECT_TRUE(field->editor()->text().isEmpty());
    EXPECT_TRUE(text.text().isEmpty());
    EXPECT_FALSE(field->clearShown());
    EXPECT_FALSE(field->clearButton()->isVisible());
}

TEST(SearchField, FromTheKeyboardTabReachesClearAndTheFocusStaysInTheField) {
    SharedText text;
    QStringList reports;
    SearchField* field = searchField(&text, &reports, true);
    Window shown({field});
    QLineEdit* editor = field->editor();
    ASSERT_EQ(QApplication::focusWidget(), editor);   // autofocus
    QTest::keyClicks(editor, QStringLiteral("vpn"));
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field->clearButton());
    // Return on the focused button must clear as a click does.
    QTest::keyClick(field->clearButton(), Qt::Key_Return);
    EXPECT_EQ(reports.last(), QString());
    EXPECT_EQ(reports.count(QString()), 1);
    // Clearing hides the button that held the focus. Qt would then move the focus on by itself, so
    // the field has to take it back for typing to go on.
    EXPECT_EQ(QApplication::focusWidget(), editor);
}

TEST(SearchField, BuiltWithTextItShowsTheTextAndTheClearButtonAtOnce) {
    SharedText text;
    text.setText(QStringLiteral("proxy"));
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    Window shown({field});
    EXPECT_EQ(field->editor()->text(), QStringLiteral("proxy"));
    EXPECT_TRUE(field->clearButton()->isVisible());
    // The text it was built with is not an edit, so the owner is not told of it.
    EXPECT_TRUE(reports.isEmpty());
}

TEST(SearchField, ATextSetByItsOwnerIsShownButNotReported) {
    SharedText text;
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    Window shown({field});
    // Goes in through the shared text and not the editor: the field must follow it without
    // reporting back to the owner who set it.
    text.setText(QStringLiteral("wallet"));
    EXPECT_EQ(field->editor()->text(), QStringLiteral("wallet"));
    EXPECT_TRUE(field->clearShown());
    text.clear();
    EXPECT_TRUE(field->editor()->text().isEmpty());
    EXPECT_FALSE(field->clearShown());
    EXPECT_TRUE(reports.isEmpty());
}

TEST(SearchField, ScreenReadersHearTheHintAsItsName) {
    SharedText text;
    // With text in the field the placeholder is not drawn, so this checks that the name does not
    // depend on an empty field.
    text.setText(QStringLiteral("x"));
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    Window shown({field});
    // The name has to sit on the editor, which takes the focus, and not on the box around it.
    EXPECT_EQ(named(&shown.window, QStringLiteral("Search conversations")), field->editor());
    EXPECT_EQ(field->editor()->placeholderText(), QStringLiteral("Search conversations"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field->clearButton())->role(), QAccessible::Button);
}

TEST(SearchField, AClickOnTheMagnifierOrThePaddingFocusesTheText) {
    SharedText text;
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    auto* elsewhere = new QLineEdit;
    Window shown({elsewhere, field});
    // Puts the focus somewhere else first; otherwise the field might already have it and the click
    // would prove nothing.
    elsewhere->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), elsewhere);
    // The click goes to the field itself, 6 pixels from its left edge, and not to the editor
    // inside it.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
    EXPECT_EQ(QApplication::focusWidget(), field->editor());
}

TEST(SearchBoxes, ALargerTextScaleStillFitsALineOfTextInTheBox) {
    // The scale is shared by the whole program, so it is put back in a destructor, which also runs
    // when a test leaves early. Declared first, it is destroyed last, after the window and its
    // boxes.
    struct Restore {
        ~Restore() {
            AppText::setScale(1);
            refreshTextScale();
            QCoreApplication::processEvents();
        }
    } restore;
    SharedText text;
    text.setText(QStringLiteral("Wgjy"));
    QStringList reports;
    ToolbarSearch::Options options;
    options.controller = &text;
    options.hint = QStringLiteral("Search phones");
    auto* compact = new ToolbarSearch(options);
    SearchField* field = searchField(&text, &reports);
    Window shown({compact, field});
    for (qreal scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        AppText::setScale(scale);
        // The order matters: set the scale, have the widgets take it up, then let the posted
        // layout events run before measuring.
        refreshTextScale();
        QCoreApplication::processEvents();
        // The casts give the braced list one element type; pointers to two different classes would
        // not compile in it.
        for (SearchBox* box : {static_cast<SearchBox*>(compact), static_cast<SearchBox*>(field)}) {
            QLineEdit* editor = box->editor();
            const QMargins margins = editor->textMargins();
            // What the margins leave of the editor must hold a full line of the scaled font. As
            // the boxes stay 44 and 28 high, a scale of 1.3 has to find its room inside them.
            EXPECT_GE(editor->height() - margins.top() - margins.bottom(), QFontMetrics(editor->font()).height());
            EXPECT_EQ(box->height(), box == field ? 44 : 28);   // the boxes keep their height
        }
    }
}

TEST(ToolbarSearch, TheClearButtonFollowsTheCurrentTextNotTheController) {
    SharedText search;
    search.setText(QStringLiteral("work"));
    int clears = 0;
    ToolbarSearch::Options options;
    options.controller = &search;
    options.hint = QStringLiteral("Search phones");
    // Counts and does nothing else, so the emptied shared text below is the box's own doing.
    options.onClear = [&] { ++clears; };
    auto* box = new ToolbarSearch(options);
    Window shown({box});
    EXPECT_EQ(box->height(), 28);
    EXPECT_EQ(box->editor()->text(), QStringLiteral("work"));
    // The editor shows the controller's text, while the button goes by options.text, which was
    // left out here, and later by setText().
    EXPECT_FALSE(box->clearShown());   // the current text given is empty

    box->setText(QStringLiteral("work"));
    EXPECT_TRUE(box->clearButton()->isVisible());
    QTest::mouseClick(box->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(search.text().isEmpty());
    EXPECT_TRUE(box->editor()->text().isEmpty());
    EXPECT_TRUE(box->clearButton()->isVisible());   // until the owner hands back the emptied text
    // The owner's part of the exchange: handing back the empty text is what hides the button.
    box->setText(QString());
    EXPECT_FALSE(box->clearButton()->isVisible());
}

TEST(ToolbarSearch, WithoutAClearActionTheButtonStillShowsAndEmptiesTheSharedText) {
    SharedText search;
    search.setText(QStringLiteral("pro"));
    QStringList reports;
    ToolbarSearch::Options options;
    options.controller = &search;
    // Given as the current text too, so the button shows from the start.
    options.text = search.text();
    options.hint = QStringLiteral("Search phones");
    options.onChanged = [&](const QString& value) { reports << value; };
    auto* box = new ToolbarSearch(options);
    Window shown({box});
    QWidget* clear = named(&shown.window, QStringLiteral("Clear search"));
    ASSERT_EQ(clear, box->clearButton());
    // Unlike SearchField, which reports an empty text when cleared, this box leaves onChanged
    // silent; an owner who needs to know sets onClear or listens to the shared text.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(search.text().isEmpty());
    EXPECT_TRUE(box->editor()->text().isEmpty());
    EXPECT_TRUE(reports.isEmpty());   // emptied, not edited
}

// Tab goes from the text to its clear button, then on to what follows the box; Shift+Tab back.
TEST(SearchBoxes, TabReachesTheClearButtonAfterTheTextAndShiftTabComesBack) {
    // One text for both boxes, so both have something to clear and show their button, without
    // which Tab would have no stop there.
    SharedText text;
    text.setText(QStringLiteral("vpn"));
    QStringList reports;
    ToolbarSearch::Options options;
    options.controller = &text;
    options.text = text.text();
    options.hint = QStringLiteral("Search phones");
    auto* compact = new ToolbarSearch(options);
    SearchField* field = searchField(&text, &reports);
    auto* after = new QLineEdit;
    after->setAccessibleName(QStringLiteral("after"));
    Window shown({compact, field, after});
    for (SearchBox* box : {static_cast<SearchBox*>(compact), static_cast<SearchBox*>(field)}) {
        SCOPED_TRACE(box == field ? "field" : "toolbar");
        ASSERT_TRUE(box->clearShown());
        box->editor()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box->editor(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), box->clearButton());
        QTest::keyClick(box->clearButton(), Qt::Key_Tab);
        // The boxes stand in the order compact, field, after: from the toolbar's button Tab goes
        // to the field's editor, and from the field's button to the line edit below.
        EXPECT_EQ(QApplication::focusWidget(), box == field ? static_cast<QWidget*>(after) : field->editor());
        // The Tab above has left the box, so the focus is put back on the button before going the
        // other way.
        box->clearButton()->setFocus(Qt::TabFocusReason);
        // Qt turns Shift+Tab into Key_Backtab with Shift still held, so the test sends that pair.
        QTest::keyClick(box->clearButton(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), box->editor());
    }
}

// A listener of the shared text may set it while a box is being deleted (its focus moving away).
TEST(SearchBoxes, ATextSetWhileABoxIsDeletedIsIgnored) {
    SharedText text;
    QStringList reports;
    SearchField* field = searchField(&text, &reports);
    auto* other = new QLineEdit;
    Window shown({field, other});
    field->editor()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field->editor());
    // Deleting the focused field moves the focus, which emits focusChanged while the field is
    // partly destroyed. The listener then sets the shared text, and the field must not act on that
    // change.
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged, &text,
                                        [&] { text.setText(QStringLiteral("gone")); });
    delete field;
    // Taken off before the window goes, as its teardown can move the focus again.
    QObject::disconnect(watch);
    // Shows that the listener did run; without this the test would pass even if the focus had
    // never moved.
    EXPECT_EQ(text.text(), QStringLiteral("gone"));
}

TEST(ToolbarSearch, TypingFillsTheSharedTextAndTheOwnersClearEmptiesIt) {
    SharedText search;
    FocusHandle focus(QStringLiteral("phone search"));
    QStringList reports;
    ToolbarSearch* box = nullptr;
    ToolbarSearch::Options options;
    options.controller = &search;
    options.hint = QStringLiteral("Search phones");
    options.onChanged = [&](const QString& value) { reports << value; };
    // Completes a loop: the cleared shared text emits textChanged, the connection below hands the
    // empty text to setText(), and the button hides.
    options.onClear = [&] { search.clear(); };
    options.focus = &focus;
    box = new ToolbarSearch(options);
    // The owner hands the current text back on every change, as the sidebar does when it rebuilds.
    QObject::connect(&search, &SharedText::textChanged, box, [&](const QString& value) { box->setText(value); });
    Window shown({box});

    // The handle was given in the options, so it can move the focus to the editor without knowing
    // the box.
    ASSERT_TRUE(focus.requestFocus());
    EXPECT_EQ(QApplication::focusWidget(), box->editor());
    QTest::keyClicks(box->editor(), QStringLiteral("pro"));
    EXPECT_EQ(search.text(), QStringLiteral("pro"));
    EXPECT_EQ(reports, (QStringList{QStringLiteral("p"), QStringLiteral("pr"), QStringLiteral("pro")}));
    EXPECT_TRUE(box->clearShown());

    QTest::keyClick(box->editor(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), box->clearButton());
    // Space presses a focused button as Return does; the focus must then be back in the editor,
    // since the button has hidden.
    QTest::keyClick(box->clearButton(), Qt::Key_Space);
    EXPECT_TRUE(box->editor()->text().isEmpty());
    EXPECT_FALSE(box->clearShown());
    EXPECT_EQ(reports.size(), 3);   // emptied by its owner: no edit
    EXPECT_EQ(QApplication::focusWidget(), box->editor());
}

TEST(ToolbarSearch, TwoFieldsOnOneSharedTextFollowEachOtherWithoutEchoes) {
    SharedText search;
    QStringList first;
    QStringList second;
    auto make = [&](QStringList* reports) {
        ToolbarSearch::Options options;
        options.controller = &search;
        options.hint = QStringLiteral("Search phones");
        // Captures the pointer by value: `reports` is a parameter of make and is gone once the box
        // is returned.
        options.onChanged = [reports](const QString& value) { *reports << value; };
        return new ToolbarSearch(options);
    };
    ToolbarSearch* a = make(&first);
    ToolbarSearch* b = make(&second);
    Window shown({a, b});
    a->editor()->setFocus();
    QTest::keyClicks(a->editor(), QStringLiteral("ab"));
    EXPECT_EQ(b->editor()->text(), QStringLiteral("ab"));
    EXPECT_EQ(first, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
    // The second box took up "a" and "ab" through the shared text. Had it reported them as edits,
    // two owners would each answer the other's change.
    EXPECT_TRUE(second.isEmpty());
}

TEST(ToolbarSearch, AGivenWidthIsKeptAndNoneTakesTheRoomGiven) {
    // Neither box gets a controller, so this also covers a box with no shared text.
    ToolbarSearch::Options narrow;
    narrow.hint = QStringLiteral("Filter this folder");
    narrow.width = 200;
    ToolbarSearch::Options wide;
    wide.hint = QStringLiteral("Search settings");
    auto* fixed = new ToolbarSearch(narrow);
    auto* open = new ToolbarSearch(wide);
    Window shown({fixed, open});
    // The column offers far more than 200, so a box that ignored its width would be stretched
    // here.
    EXPECT_EQ(fixed->width(), 200);
    // The rest of the window between its side margins, taken as equal: margins of 9 would leave
    // 420 - 18 = 402.
    EXPECT_EQ(open->width(), shown.window.width() - 2 * shown.window.layout()->contentsMargins().left());
    EXPECT_EQ(named(&shown.window, QStringLiteral("Filter this folder")), fixed->editor());
}
