/*
 * Drives the date of birth picker, its form field and the consent boxes in a test window as a user
 * would: typed text and Return, clicks on calendar cells and links, Tab and Escape. An opened
 * picker answers through an Outcome, which holds a date once one is chosen and nothing once the
 * picker is dismissed. The tests that depend on today hold a TestClock, which makes the default
 * date and the upper limit predictable. The consent tests swap the process-wide opener of Launcher
 * to record addresses, and reset it at their end.
 */
#include "widgets/date_of_birth_field.h"
#include "widgets/field_error.h"

#include "modal_fixtures.h"

#include "models/date_of_birth.h"
#include "platform/launcher.h"
#include "support/accessible.h"
#include "support/test_clock.h"
#include "widgets/app_text_field.h"
#include "widgets/calendar_grid.h"
#include "widgets/consent_boxes.h"
#include "widgets/date_of_birth_picker.h"
#include "widgets/modal_route.h"
#include "widgets/press_scale.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 2025-03-01 at noon UTC: the test clock's start.
const QDate clockToday(2025, 3, 1);

// Opens the picker and looks it up in the topmost route; null means that no route or no picker was
// found, which callers assert on. The pointer is borrowed from the route, so it must not be used
// once the picker has answered. Each call replaces *outcome, so one variable can serve several
// openings in turn.
DateOfBirthPicker* openPicker(ModalWindow& w, std::optional<QDate> current,
                              std::shared_ptr<Outcome<std::optional<QDate>>>* outcome) {
    *outcome = watch(pickDateOfBirth(&w.window, current));
    ModalRoute* top = ModalRoute::topOf(&w.window);
    return top ? top->findChild<DateOfBirthPicker*>() : nullptr;
}

}  // namespace

TEST(DateOfBirthPicker, StartsEighteenYearsBackOrAtTheValueAndKeepsToItsRange) {
    TestClock clock;
    ModalWindow w;
    std::shared_ptr<Outcome<std::optional<QDate>>> outcome;
    DateOfBirthPicker* picker = openPicker(w, std::nullopt, &outcome);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->typing());
    // Written day first: 1 March 2007, eighteen years before the clock's 1 March 2025.
    EXPECT_EQ(picker->field()->text(), QStringLiteral("01/03/2007"));
    EXPECT_EQ(picker->current(), QDate(2007, 3, 1));

    // The calendar starts on the year list and never goes past today or before 1900.
    picker->setTyping(false);
    EXPECT_EQ(picker->calendar()->view(), CalendarGrid::View::years);
    // A date outside the range is moved to the nearest end and not ignored: 2030 becomes the
    // clock's today, 1850 becomes 1 January 1900.
    picker->calendar()->setSelected(QDate(2030, 1, 1));
    EXPECT_EQ(picker->calendar()->selected(), clockToday);
    picker->calendar()->setSelected(QDate(1850, 6, 1));
    EXPECT_EQ(picker->calendar()->selected(), QDate(1900, 1, 1));

    // A typed date after today is refused with the range, and "OK" gives nothing.
    picker->setTyping(true);
    // One day after the clock's today, the first date that is too late.
    picker->field()->setText(QStringLiteral("02/03/2025"));
    EXPECT_EQ(picker->current(), std::nullopt);
    // Return in the input acts as "OK". On a refused date it only shows the error, and the outcome
    // stays open for another try.
    QTest::keyClick(picker->field()->editor(), Qt::Key_Return);
    EXPECT_EQ(picker->field()->errorLine()->message(), QStringLiteral("Enter a date from 1 January 1900 to today"));
    EXPECT_FALSE(outcome->done);

    // Dots and single digits are read too: day 7, month 3.
    picker->field()->setText(QStringLiteral("7.3.1990"));
    QTest::keyClick(picker->field()->editor(), Qt::Key_Return);
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QDate(1990, 3, 7));

    DateOfBirthPicker* again = openPicker(w, QDate(1984, 11, 30), &outcome);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->current(), QDate(1984, 11, 30));
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    // Escape does settle the outcome, with no date in it; that differs from the refused date
    // above, where it is not done at all.
    EXPECT_EQ(outcome->value, std::nullopt);
}

TEST(DateOfBirthPicker, ReadsTypedDatesDayFirstOrYearFirst) {
    // A null QDate stands for text that is refused. An impossible day is not carried over, so
    // 31/04/1990 does not become 1 May, and 29 February passes in 2004, a leap year, but not in
    // 2003. The year-first text has spaces around it to show that they are ignored.
    const std::pair<const char*, QDate> cases[] = {
        {"07/03/1990", QDate(1990, 3, 7)}, {"7-3-1990", QDate(1990, 3, 7)},   {" 1990-03-07 ", QDate(1990, 3, 7)},
        {"7 March 1990", QDate(1990, 3, 7)}, {"29/02/2004", QDate(2004, 2, 29)}, {"29/02/2003", QDate()},
        {"31/04/1990", QDate()},             {"1990", QDate()},                   {"", QDate()},
    };
    for (const auto& [text, date] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DateOfBirthPicker::parse(QString::fromUtf8(text)), date);
    }
}

TEST(DateOfBirthPicker, TheCalendarPicksAYearThenADay) {
    TestClock clock;
    ModalWindow w;
    std::shared_ptr<Outcome<std::optional<QDate>>> outcome;
    DateOfBirthPicker* picker = openPicker(w, QDate(1990, 3, 7), &outcome);
    ASSERT_NE(picker, nullptr);
    picker->setTyping(false);
    CalendarGrid* grid = picker->calendar();
    // The grid needs its layout before its cells have rectangles to click on.
    test::drainEvents();
    const QRectF year = grid->yearRect(1990);
    ASSERT_FALSE(year.isEmpty());
    QTest::mouseClick(grid, Qt::LeftButton, {}, year.center().toPoint());
    EXPECT_EQ(grid->view(), CalendarGrid::View::days);
    // Moving by arrow key must not answer yet: if it did, the outcome would hold the 8th and not
    // the 20th clicked below.
    QTest::keyClick(grid, Qt::Key_Right);   // the 8th
    // Asked for only now, when the grid shows days; the 20th is in the same month as the
    // selection, so its cell is on view.
    const QRectF day = grid->dayRect(QDate(1990, 3, 20));
    QTest::mouseClick(grid, Qt::LeftButton, {}, day.center().toPoint());
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(outcome->value, QDate(1990, 3, 20));
}

TEST(DateOfBirthField, ShowsTheDateAndItsErrorAndDismissingChangesNothing) {
    TestClock clock;
    ModalWindow w;
    // Collects what the field reports to its owner. It has to stay empty through setValue and
    // through a dismissed picker, and gets its one entry from the date confirmed at the end.
    std::vector<QDate> changes;
    auto* field = new DateOfBirthField(std::nullopt, [&](const QDate& date) { changes.push_back(date); });
    w.window.layout()->addWidget(field);
    test::drainEvents();
    EXPECT_EQ(field->box()->semanticLabel(), QStringLiteral("Date of birth"));
    EXPECT_FALSE(field->errorLine()->isVisible());
    field->setValue(QDate(1990, 3, 7));
    field->setErrorText(QStringLiteral("You need to be 13 or older to use Orvane Cloud."));
    test::drainEvents();
    // The box's spoken name carries the chosen date, so the value is heard without opening the
    // picker.
    EXPECT_EQ(field->box()->semanticLabel(), QStringLiteral("Date of birth, 7 March 1990"));
    EXPECT_TRUE(field->errorLine()->isVisible());

    field->box()->activate();
    test::drainEvents();
    ModalRoute* route = ModalRoute::topOf(&w.window);
    ASSERT_NE(route, nullptr);
    route->close();
    test::drainEvents();
    EXPECT_TRUE(changes.empty());

    field->box()->activate();
    test::drainEvents();
    auto* picker = ModalRoute::topOf(&w.window)->findChild<DateOfBirthPicker*>();
    ASSERT_NE(picker, nullptr);
    picker->field()->setText(QStringLiteral("01/01/2000"));
    QTest::keyClick(picker->field()->editor(), Qt::Key_Return);
    // The picker's answer reaches the field through the event loop, so the test waits for the
    // change instead of reading it right after the key.
    ASSERT_TRUE(test::waitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<QDate>{QDate(2000, 1, 1)});
}

TEST(ConsentBoxes, TicksThroughTheOwnerAndATitleOpensItsDocumentWithoutTicking) {
    ModalWindow w;
    std::vector<std::string> opened;
    // Records the address and reports success, so that no browser is started.
    Launcher::setOpener([&](const std::string& url, std::string&) {
        opened.push_back(url);
        return true;
    });
    const QList<LegalDocument> documents{
        {"terms", "Terms of Service", "https://www.orvane.example/terms"},
        {"refunds", "Refund Policy", "https://www.orvane.example/refunds"},
        {"privacy", "Privacy Policy", "https://www.orvane.example/privacy"},
    };
    std::vector<std::pair<QString, bool>> changes;
    auto* boxes = new ConsentBoxes(documents, {"refunds"}, [&](const QString& key, bool ticked) {
        changes.emplace_back(key, ticked);
    }, true);
    w.window.layout()->addWidget(boxes);
    test::drainEvents();

    QWidget* terms = test::findNamed(w.window, QStringLiteral("I agree to the Terms of Service"));
    ASSERT_NE(terms, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(terms);
    EXPECT_EQ(face->role(), QAccessible::CheckBox);
    EXPECT_FALSE(face->state().checked);
    // "refunds" is in the set of ticked keys given to the constructor, so it is drawn ticked from
    // the start, unlike "terms".
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(boxes->box("refunds"))->state().checked);

    QTest::mouseClick(terms, Qt::LeftButton, {}, terms->rect().center());
    ASSERT_EQ(changes.size(), 1u);
    // The click only reports the key and the wanted value; the set of ticked keys belongs to the
    // owner, who hands it back through setInputs.
    EXPECT_EQ(changes[0], std::make_pair(QStringLiteral("terms"), true));
    // Drawn ticked once the owner shows the new set.
    boxes->setInputs(documents, {"refunds", "terms"}, true);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(boxes->box("terms"))->state().checked);

    QWidget* privacy = test::findNamed(w.window, QStringLiteral("Read the Privacy Policy"));
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(privacy)->role(), QAccessible::Link);
    QTest::mouseClick(privacy, Qt::LeftButton, {}, privacy->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), "https://www.orvane.example/privacy");
    // Still only the tick from before: opening a document must not count as agreeing to it.
    EXPECT_EQ(changes.size(), 1u);
    // The opener refers to a local list, so it is taken out before that list goes away.
    Launcher::setOpener({});
}

TEST(ConsentBoxes, ALongTitleWrapsInsideTheRowAndStillOpensItsDocument) {
    // At 300 pixels wide the long title cannot fit on one line beside its box.
    ModalWindow w(300, 600);
    std::vector<std::string> opened;
    Launcher::setOpener([&](const std::string& url, std::string&) {
        opened.push_back(url);
        return true;
    });
    const QString title = QStringLiteral("Acceptable Use and Fair Access Policy for Rented Cloud Phones");
    auto* boxes = new ConsentBoxes({{"use", title, "https://www.orvane.example/use"},
                                    {"terms", "Terms", "https://www.orvane.example/terms"}},
                                   {}, [](const QString&, bool) {});
    w.window.layout()->addWidget(boxes);
    test::drainEvents();

    PressScale* shortLink = boxes->link("terms");
    PressScale* longLink = boxes->link("use");
    ASSERT_NE(longLink, nullptr);
    // The short title follows the lead on one line; the long one takes several, all inside the row.
    EXPECT_EQ(shortLink->height(), boxes->link("terms")->sizeHint().height());
    // The short link is one line high and serves as the measure: twice that means the long title
    // was given at least two lines.
    EXPECT_GE(longLink->height(), 2 * shortLink->height());
    // A link's own geometry is relative to its direct parent, so it is mapped to boxes before it
    // is compared with other rows.
    const QRect placed(longLink->mapTo(boxes, QPoint(0, 0)), longLink->size());
    EXPECT_TRUE(boxes->rect().contains(placed));
    // The wrapped title starts below the top of its own checkbox, and the next check keeps it from
    // reaching into the row of the following one.
    EXPECT_GT(placed.top(), boxes->box("use")->mapTo(boxes, QPoint(0, 0)).y());
    EXPECT_LE(placed.bottom(), boxes->box("terms")->mapTo(boxes, QPoint(0, 0)).y());   // the row grew to hold it

    // The centre of a link of several lines has to respond as well, not just its first line.
    QTest::mouseClick(longLink, Qt::LeftButton, {}, longLink->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front(), "https://www.orvane.example/use");
    Launcher::setOpener({});
}

TEST(DateOfBirthPicker, TabbingReadsTheInputThenTheModeThenTheAnswersThenClose) {
    ReducedMotionGuard still(true);
    TestClock clock;
    ModalWindow w;
    std::shared_ptr<Outcome<std::optional<QDate>>> outcome;
    DateOfBirthPicker* picker = openPicker(w, QDate(1990, 3, 7), &outcome);
    ASSERT_NE(picker, nullptr);
    const auto focusedName = [] {
        QWidget* focused = QApplication::focusWidget();
        // A placeholder where nothing has focus: the walk goes on, and the gap can be read in the
        // failure message.
        return focused ? QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    const auto walk = [&] {
        // Begins with the name focused before the first Tab, so eight steps give nine entries.
        QStringList order{focusedName()};
        for (int i = 0; i < 8; ++i) {
            w.key(Qt::Key_Tab);
            order << focusedName();
        }
        return order;
    };
    for (const bool typing : {true, false}) {
        SCOPED_TRACE(typing ? "typing" : "calendar");
        picker->setTyping(typing);
        // The button is named after the mode it leads to, not the one that is showing.
        const QString mode = typing ? QStringLiteral("Switch to the calendar") : QStringLiteral("Switch to typing");
        // From the input (which holds more than one stop) to the mode, the answers and close.
        const QStringList order = walk();
        const qsizetype at = order.indexOf(mode);
        // -1 would mean the button was never reached, and 0 that the walk began on it; it has to
        // come after at least one stop of the input.
        ASSERT_GT(at, 0) << order.join(u'|').toStdString();
        // Four neighbours in exactly this order, so an extra stop between them fails as well as a
        // missing one.
        EXPECT_EQ(order.mid(at, 4), (QStringList{mode, QStringLiteral("Cancel"), QStringLiteral("OK"), QStringLiteral("Close")}));
    }
    // Dismisses the picker so that its outcome settles while the window and clock still exist.
    w.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
}
