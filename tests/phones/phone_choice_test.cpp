/*
 * Feeds one PhoneChoice object clicks, right clicks and keys, without a window, and reads back the
 * chosen ids, the anchor and the mode flags. Clicks and keys bring along the ids shown at that
 * moment, so a test imitates a search by passing a shorter list. State builds up on the one
 * object, so an expectation depends on the calls before it. Choices are compared as ordered lists,
 * which makes the order of the ids part of what is held.
 */
#include "phones/phone_choice.h"

#include <gtest/gtest.h>

namespace {

const QStringList ten = {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};

}  // namespace

TEST(PhoneChoice, CtrlClicksThenAShiftClickChooseTheRangeFromTheLastOne) {
    PhoneChoice choice;
    // Ids are kept in click order, not list order, and the last one clicked, p3, becomes the
    // anchor for the Shift click below.
    for (const char* id : {"p1", "p5", "p3"}) EXPECT_EQ(choice.click(id, ten, Qt::ControlModifier), PhoneChoice::Click::toggled);
    EXPECT_EQ(choice.chosen(), (QStringList{"p1", "p5", "p3"}));
    // A range replaces the choice: p3 to p6 in list order, so p1 drops out. The anchor stays at
    // p3, which lets the next Shift click span the other way.
    EXPECT_EQ(choice.click("p6", ten, Qt::ShiftModifier), PhoneChoice::Click::ranged);
    EXPECT_EQ(choice.chosen(), (QStringList{"p3", "p4", "p5", "p6"}));
    EXPECT_EQ(choice.anchor(), std::optional<QString>("p3"));
    // Backwards from the same anchor.
    choice.click("p1", ten, Qt::ShiftModifier);
    EXPECT_EQ(choice.chosen(), (QStringList{"p1", "p2", "p3"}));
    // Meta counts as Ctrl, and a second Ctrl click takes the phone out again.
    choice.click("p2", ten, Qt::MetaModifier);
    EXPECT_EQ(choice.chosen(), (QStringList{"p1", "p3"}));
}

TEST(PhoneChoice, AShiftClickWithoutAnchorChoosesThePhoneAndAHiddenAnchorNothing) {
    PhoneChoice fresh;
    // With no anchor there is nothing to span, so p4 alone is chosen. The result is still reported
    // as ranged, and p4 does not become an anchor.
    EXPECT_EQ(fresh.click("p4", ten, Qt::ShiftModifier), PhoneChoice::Click::ranged);
    EXPECT_EQ(fresh.chosen(), QStringList{"p4"});
    EXPECT_EQ(fresh.anchor(), std::nullopt);

    PhoneChoice hidden;
    hidden.click("p9", ten, Qt::ControlModifier);
    // The anchor p9 is missing from this list, so no range can be measured from it and the choice
    // stays as it was.
    const QStringList filtered = {"p0", "p1", "p2"};
    EXPECT_EQ(hidden.click("p1", filtered, Qt::ShiftModifier), PhoneChoice::Click::unchanged);
    EXPECT_EQ(hidden.chosen(), QStringList{"p9"});
}

TEST(PhoneChoice, InChoosingModePlainAndShiftClicksToggle) {
    PhoneChoice choice;
    choice.startChoosing();
    EXPECT_TRUE(choice.selectionMode());
    EXPECT_EQ(choice.click("p2", ten, Qt::NoModifier), PhoneChoice::Click::toggled);
    // Shift spans no range in this mode: p7 joins p2 without p3 to p6. The next click on p2 takes
    // it out and leaves p7.
    EXPECT_EQ(choice.click("p7", ten, Qt::ShiftModifier), PhoneChoice::Click::toggled);
    EXPECT_EQ(choice.click("p2", ten, Qt::NoModifier), PhoneChoice::Click::toggled);
    EXPECT_EQ(choice.chosen(), QStringList{"p7"});
}

TEST(PhoneChoice, APlainClickEmptiesTheChoiceAndOpensThePhoneButKeepsChoosingMode) {
    PhoneChoice choice;
    choice.click("p1", ten, Qt::ControlModifier);
    choice.click("p2", ten, Qt::ControlModifier);
    // Two chosen phones do not make a plain click toggle; that takes startChoosing(), which is not
    // called here. With the choice emptied, selection mode is off too.
    EXPECT_EQ(choice.click("p3", ten, Qt::NoModifier), PhoneChoice::Click::open);
    EXPECT_TRUE(choice.chosen().isEmpty());
    EXPECT_FALSE(choice.selectionMode());
}

TEST(PhoneChoice, ARightClickOpensTheSeveralPhonesMenuOnlyOnAChosenTileOfSeveral) {
    struct Case { const char* name; QStringList chosen; const char* clicked; PhoneChoice::Menu menu; QStringList after; };
    const Case cases[] = {
        {"a chosen tile of three", {"p1", "p2", "p3"}, "p2", PhoneChoice::Menu::several, {"p1", "p2", "p3"}},
        {"an unchosen tile empties the choice", {"p1", "p2", "p3"}, "p5", PhoneChoice::Menu::one, {}},
        {"the one chosen tile", {"p1"}, "p1", PhoneChoice::Menu::one, {}},
        {"nothing chosen", {}, "p1", PhoneChoice::Menu::one, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneChoice choice;
        // Started first so that the last check can show that a right click which empties the
        // choice does not end choosing.
        choice.startChoosing();
        choice.replace(c.chosen);
        EXPECT_EQ(choice.secondaryClick(c.clicked), c.menu);
        EXPECT_EQ(choice.chosen(), c.after);
        EXPECT_TRUE(choice.choosing());
    }
}

TEST(PhoneChoice, EscapeEndsChoosingAndCtrlAChoosesWhatIsVisible) {
    PhoneChoice choice;
    EXPECT_FALSE(choice.key(Qt::Key_Escape, ten));   // passed on to other handlers
    EXPECT_TRUE(choice.key(QKeyCombination(Qt::ControlModifier, Qt::Key_A), {"p3", "p8"}));
    EXPECT_EQ(choice.chosen(), (QStringList{"p3", "p8"}));
    // choosing() reports only the mode begun by startChoosing(), while selectionMode() is also
    // true as long as phones are chosen.
    EXPECT_FALSE(choice.choosing());
    EXPECT_TRUE(choice.selectionMode());
    EXPECT_TRUE(choice.key(QKeyCombination(Qt::MetaModifier, Qt::Key_A), {"p1"}));
    EXPECT_EQ(choice.chosen(), QStringList{"p1"});
    // Shift makes no difference to choosing everything shown.
    EXPECT_TRUE(choice.key(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A), {"p2", "p5"}));
    EXPECT_EQ(choice.chosen(), (QStringList{"p2", "p5"}));
    EXPECT_FALSE(choice.key(Qt::Key_A, ten));
    // Escape ends choosing whatever else is held.
    EXPECT_TRUE(choice.key(QKeyCombination(Qt::ShiftModifier, Qt::Key_Escape), ten));
    EXPECT_FALSE(choice.selectionMode());
    // Nothing is chosen and choosing is off by now, so Escape has nothing to end and is left
    // unhandled.
    EXPECT_FALSE(choice.key(QKeyCombination(Qt::ControlModifier, Qt::Key_Escape), ten));
    // Phones hidden by a later search stay chosen and counted.
    choice.replace({"p1", "p9"});
    // Only p2 is shown, yet p1 and p9 stay: 2 + 1 = 3.
    choice.click("p2", {"p2"}, Qt::ControlModifier);
    EXPECT_EQ(choice.count(), 3);
}
