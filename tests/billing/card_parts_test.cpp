/*
 * Checks the parts the payment sheets are built from, without a shell or server: the number and
 * expiry formatters, the rule that assigns wallet top-ups to a payment source, the choice of card
 * design, and the layout and state of PaymentCardRow. The formatters and rules are plain functions
 * and are run over tables of cases. The row is a widget set up from a Config, and its faces are
 * read back after each change.
 */
#include "billing/card_formatters.h"
#include "billing/payment_card_face.h"
#include "billing/payment_card_row.h"
#include "billing/payment_source.h"

#include "support/run_task.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

ApiPaymentMethod card(const char* id, const char* brand, const char* last4, bool isDefault = false) {
    return ApiPaymentMethod(QJsonObject{{"id", id}, {"brand", brand}, {"last4", last4}, {"is_default", isDefault}});
}

WalletEntry entry(const char* kind, const char* provider, const char* methodId, const char* last4, const char* detail = "") {
    WalletEntry e;
    e.kind = QString::fromLatin1(kind);
    e.provider = QString::fromLatin1(provider);
    e.paymentMethodId = QString::fromLatin1(methodId);
    e.cardLast4 = QString::fromLatin1(last4);
    e.detail = QString::fromLatin1(detail);
    // The title is put together from the other fields so that results can be compared as lists of
    // strings.
    e.title = QStringLiteral("%1 %2 %3 %4").arg(kind, methodId, last4, detail);
    return e;
}

QStringList titles(const QList<WalletEntry>& entries) {
    QStringList out;
    for (const WalletEntry& e : entries) out << e.title;
    return out;
}

}  // namespace

TEST(CardNumberFormatter, RegroupsTheDigitsByTheBrandWithTheCaretAtTheEnd) {
    struct Case { const char* typed; const char* shown; };
    // Anything but digits is dropped first, then the brand decides on length and grouping. The 22
    // nines fit no brand and are cut to 19, shown as 4-4-4-4-3.
    const Case cases[] = {
        {"4242-4242 4242 4242", "4242 4242 4242 4242"},
        {"424242424242424", "4242 4242 4242 424"},
        {"4242", "4242"},                                   // no trailing blank
        {"378282246310005", "3782 822463 10005"},
        {"3782822463100059999", "3782 822463 10005"},       // amex stops at 15
        {"9999999999999999999999", "9999 9999 9999 9999 999"},   // unknown keeps 19
        {"4242424242424242424242", "4242 4242 4242 4242 424"},   // visa's longest is 19
        {"abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const FormattedEdit edit = CardNumberFormatter::formatEditUpdate({}, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text, QString::fromLatin1(c.shown));
        // Holds for the empty result too, where the caret is at 0.
        EXPECT_EQ(edit.caret, edit.text.size());
    }
}

TEST(ExpiryFormatter, BuildsMonthAndYear) {
    struct Case { const char* before; const char* typed; const char* shown; };
    // A lone 1 waits, since 10 to 12 may follow, while 5 becomes 05 at once. The slash appears
    // only with the third digit, so backspacing 12/3 to 12/ leaves 12 and the user can go on
    // deleting. Of 12345 the fifth digit is dropped, and a slash typed after 1 is ignored.
    const Case cases[] = {
        {"", "1", "1"}, {"", "5", "05"}, {"1", "12", "12"}, {"12", "123", "12/3"},
        {"", "12345", "12/34"}, {"12/3", "12/", "12"}, {"", "0", "0"}, {"", "1/2", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const FormattedEdit edit = ExpiryFormatter::formatEditUpdate(QString::fromLatin1(c.before), QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.text, QString::fromLatin1(c.shown));
        EXPECT_EQ(edit.caret, edit.text.size());
    }
}

// A card owns top-ups by its id or by its last four, and Google Play owns those that name it.
// Results keep the order of the entries.
TEST(TopUpsFor, TellsWhichTopUpsASourcePaid) {
    const ApiPaymentMethod visa = card("pm_visa", "visa", "4242", true);
    const ApiPaymentMethod other = card("pm_other", "visa", "4242");
    const ApiPaymentMethod mc = card("pm_mc", "mastercard", "4444");
    const QList<WalletEntry> entries{
        entry("topup", "stripe", "pm_visa", "9999"),       // 0: by id, whatever its last four
        entry("topup", "stripe", "pm_x", "4242"),          // 1: by last four: every 4242 card
        entry("topup", "", "", ""),                         // 2: names no card
        entry("purchase", "", "pm_visa", "4242"),          // 3: not a top-up
        entry("refund", "", "pm_visa", "4242"),            // 4
        entry("topup_refund", "stripe", "pm_mc", ""),      // 5
        entry("topup", "play", "pm_visa", "4242"),         // 6: Google Play, never a card
        entry("topup", "", "", "", "Google Play"),         // 7: Google Play by its detail
        entry("topup", "stripe", "", "", "Google Play"),   // 8: a card's, named by its provider
    };
    // No card has the id pm_x, so entry 1 can match only by its last four, and both cards ending
    // 4242 claim it. Entry 0 carries the id of visa and goes to that card alone, though its last
    // four differ.
    const QList<ApiPaymentMethod> three{visa, other, mc};
    EXPECT_EQ(titles(topUpsFor(SavedCardSource{visa}, entries, three)),
              (QStringList{entries[0].title, entries[1].title}));
    EXPECT_EQ(titles(topUpsFor(SavedCardSource{other}, entries, three)), (QStringList{entries[1].title}));
    // A topup_refund counts with the top-ups, but the plain refund in entry 4 goes to no source.
    EXPECT_EQ(titles(topUpsFor(SavedCardSource{mc}, entries, three)), (QStringList{entries[5].title}));
    // Entry 6 belongs here although it carries a saved card's id and last four: the provider
    // outweighs both.
    EXPECT_EQ(titles(topUpsFor(PlaySource{}, entries, three)), (QStringList{entries[6].title, entries[7].title}));
    EXPECT_TRUE(topUpsFor(AddCardSource{}, entries, three).isEmpty());
    // With only one card, the top-ups that name none are its own.
    EXPECT_EQ(titles(topUpsFor(SavedCardSource{mc}, entries, {mc})),
              (QStringList{entries[2].title, entries[5].title, entries[8].title}));
}

TEST(CardDesign, FollowsTheBrandInAnyCase) {
    struct Case { const char* brand; CardDesign design; };
    // Both spellings of American Express lead to one design, and an empty or unlisted brand falls
    // back to the generic one.
    const Case cases[] = {{"visa", CardDesign::visa},         {"VISA", CardDesign::visa},
                          {"MasterCard", CardDesign::mastercard}, {"amex", CardDesign::amex},
                          {"American_Express", CardDesign::amex}, {"discover", CardDesign::discover},
                          {"", CardDesign::generic},          {"unionpay", CardDesign::generic}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        EXPECT_EQ(PaymentCardFace::designOf(QString::fromLatin1(c.brand)), c.design);
    }
}

TEST(PaymentCardRow, TheGridTakesNoMoreColumnsThanSourcesAndCardsStayAtMost246) {
    EXPECT_EQ(PaymentCardRow::columnsFor(1000, 2), 2);   // room for five
    EXPECT_EQ(PaymentCardRow::columnsFor(1000, 9), 5);
    EXPECT_EQ(PaymentCardRow::columnsFor(100, 3), 1);
    // Even without sources there is one column, never zero.
    EXPECT_EQ(PaymentCardRow::columnsFor(400, 0), 1);
    EXPECT_DOUBLE_EQ(PaymentCardRow::cardWidthFor(1000, 2), 246);
    // Two cards of 182 take 364 of the 392, which leaves 28 for the space around and between them.
    EXPECT_DOUBLE_EQ(PaymentCardRow::cardWidthFor(392, 2), 182);

    PaymentCardRow::Config config;
    // The add tile comes after the saved cards, so it has index 2 here, the index that the dimming
    // and the note below refer to.
    config.sources = sourcesWithAddTile({card("a", "visa", "4242", true), card("b", "amex", "0005")});
    config.selected = 0;
    config.dimmed = {1, 2};
    config.notes = {{2, "Confirm your email to add a card."}};
    // Starts at -1, so that the 0 expected at the end can only come from the callback.
    int tapped = -1;
    config.onTap = [&](int index) { tapped = index; };
    PaymentCardRow row(config);
    row.resize(1000, row.heightForWidth(1000));
    row.show();
    test::drainEvents();
    EXPECT_EQ(row.columns(), 3);
    ASSERT_EQ(row.faces().size(), 3);
    // The face is 8 wider than 246, the width at which a card stops growing.
    EXPECT_EQ(row.faces()[0]->width(), 254);
    EXPECT_EQ(row.faces()[0]->height(), 160);
    EXPECT_EQ(row.noteAt(2), "Confirm your email to add a card.");
    // All three faces fit in one row at this width, so the height is one face and the room for a
    // note, although only the last face has one.
    EXPECT_EQ(row.heightForWidth(1000), 160 + PaymentCardRow::noteRoom);
    // Selected and dimmed: dimmed wins the opacity; the add tile is full unless dimmed.
    EXPECT_DOUBLE_EQ(row.faces()[0]->targetOpacity(), 1);
    EXPECT_DOUBLE_EQ(row.faces()[1]->targetOpacity(), PaymentCardFace::dimmedOpacity);
    config.dimmed = {0};
    // Replaces the whole configuration: faces 1 and 2 are no longer dimmed, and face 0 stays
    // selected because selected is still 0 in the config.
    row.set(config);
    EXPECT_DOUBLE_EQ(row.faces()[0]->targetOpacity(), PaymentCardFace::dimmedOpacity);
    EXPECT_TRUE(row.faces()[0]->selected());
    // An undimmed card that isn't selected rests at a lower opacity than the selected one, but the
    // add tile goes back to full.
    EXPECT_DOUBLE_EQ(row.faces()[1]->targetOpacity(), PaymentCardFace::restingOpacity);
    EXPECT_DOUBLE_EQ(row.faces()[2]->targetOpacity(), 1);
    EXPECT_EQ(row.faces()[0]->semanticLabel(), "VISA ·· 4242");
    EXPECT_EQ(row.faces()[1]->printedNumber(), "••••  0005");
    EXPECT_EQ(row.faces()[2]->semanticLabel(), "Add a card");
    row.faces()[0]->activate();   // a dimmed face still answers
    EXPECT_EQ(tapped, 0);
}

TEST(PaymentCardRow, TheStripGrowsByTheNoteRoomOnceAnyNoteExists) {
    PaymentCardRow::Config config;
    config.wrap = false;
    config.sources = sourcesWithAddTile({card("a", "visa", "4242", true)});
    PaymentCardRow strip(config);
    // Taken before the note is set, on the same strip, so that the difference below is due to the
    // note alone.
    const int plain = strip.sizeHint().height();
    config.notes = {{0, "Note"}};
    strip.set(config);
    EXPECT_EQ(strip.sizeHint().height(), plain + PaymentCardRow::noteRoom);
}
