// What sharing and ownership offers say to each side: owner names, the carry sentences of the
// card, the banner and the confirmation, the countdown, and the transfer sheet's own checks.

#include "files/share_duration.h"
#include "files/share_invite_sheet.h"
#include "files/transfer_sheets.h"
#include "files/transfer_texts.h"
#include "models/ownership_transfer.h"

#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Five plain bools in a row are easy to swap: proxy, shares, share back, restart schedule,
// settings. `days` may be set while shareBack is off, which one keepSentence check relies on.
// shareBackUntil stays unset here; the test that needs an end sets it afterwards.
TransferCarry carryOf(bool proxy, bool shares, bool shareBack, bool schedule, bool settings,
                      std::optional<int> days = std::nullopt) {
    TransferCarry carry;
    carry.proxy = proxy;
    carry.shares = shares;
    carry.shareBack = shareBack;
    carry.restartSchedule = schedule;
    carry.settings = settings;
    carry.shareBackDays = days;
    return carry;
}

// The restart schedule and the settings travel, while proxy, shares and kept access stay off, so
// the texts treat the sender as losing access.
TransferCarry defaultCarry() { return carryOf(false, false, false, true, true); }

OwnershipTransfer offerWith(std::optional<TransferCarry> carry) {
    OwnershipTransfer offer;
    offer.id = QStringLiteral("tr-1");
    offer.deviceName = QStringLiteral("Spare phone");
    offer.fromEmail = QStringLiteral("ana@x.example");
    offer.carry = std::move(carry);
    return offer;
}

}  // namespace

TEST(SharingTexts, PhrasesAreListedWithAnAndBeforeTheLast) {
    EXPECT_EQ(listedPhrases({}), "");
    EXPECT_EQ(listedPhrases({"a"}), "a");
    EXPECT_EQ(listedPhrases({"a", "b"}), "a and b");
    EXPECT_EQ(listedPhrases({"your proxy", "the restart schedule", "the display settings"}),
              "your proxy, the restart schedule and the display settings");
}

TEST(SharingTexts, TheOwnersCarryLineSaysWhatIsKeptAndWhatGoes) {
    struct Case {
        const char* what;
        TransferCarry carry;
        const char* line;
    };
    // Kept access is named first and the things handed over second, and a sentence with nothing to
    // name is left out; when both are, a fallback stands alone. Thirty days read as "1 month", and
    // without a span the "for ..." drops out.
    const Case cases[] = {
        {"default", defaultCarry(), "Going with it: the restart schedule and the display settings."},
        {"nothing", carryOf(false, false, false, false, false), "Only its data goes with it."},
        {"share back for 30 days and shares", carryOf(false, true, true, false, false, 30),
         "Keeping your own access for 1 month and the people it is shared with."},
        {"everything without a span", carryOf(true, true, true, true, true),
         "Keeping your own access and the people it is shared with. Going with it: your proxy, the restart schedule and "
         "the display settings."},
        {"proxy only", carryOf(true, false, false, false, false), "Going with it: your proxy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ownerCarryLine(c.carry), c.line);
    }
}

TEST(SharingTexts, TheRecipientsAccessLineAndNoteFollowWhoKeepsAccess) {
    struct Case {
        const char* what;
        std::optional<TransferCarry> carry;
        const char* access;
        std::optional<QString> note;
        bool warns;
    };
    // Only kept access changes the access line; proxy, schedule and settings appear in the note
    // alone. The line uses the short name, the note the full address. A missing carry and one with
    // every flag off read alike and have no note. The warning is due as soon as shareBack or
    // shares is on.
    const Case cases[] = {
        {"no carry", std::nullopt, "This is a hand-over, not a share: they lose access completely.", std::nullopt, false},
        {"default", defaultCarry(), "This is a hand-over, not a share: they lose access completely.",
         QStringLiteral("Also coming with it: its restart schedule and its display settings."), false},
        {"nothing", carryOf(false, false, false, false, false),
         "This is a hand-over, not a share: they lose access completely.", std::nullopt, false},
        {"share back for 30 days and shares", carryOf(false, true, true, false, false, 30),
         "A hand-over, but not a clean one: Ana keeps access for 1 month, and so do the people it is shared with.",
         QStringLiteral("ana@x.example keeps access to this phone for 1 month. The people it is shared with keep their access."),
         true},
        {"share back without an end", carryOf(true, false, true, false, false), "A hand-over, but Ana keeps access to it.",
         QStringLiteral("ana@x.example keeps access to this phone. Also coming with it: its proxy."), true},
        {"shares only", carryOf(false, true, false, false, false),
         "A hand-over, but the people it is shared with keep access.",
         QStringLiteral("The people it is shared with keep their access."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OwnershipTransfer offer = offerWith(c.carry);
        EXPECT_EQ(accessLine(offer), c.access);
        EXPECT_EQ(carryNote(offer), c.note);
        EXPECT_EQ(keepsAccess(offer.carry), c.warns);
    }
}

TEST(SharingTexts, AnEndOfKeptAccessReadsAsItsDay) {
    // The end is turned into local time before it is worded, so the hour in the expected texts
    // holds only in a fixed zone.
    ScopedTimeZone zone(ScopedTimeZone::utc);
    TestClock clock;
    TransferCarry carry = carryOf(false, false, true, false, false);
    // One day after the test clock's noon gives "tomorrow, 12:00 PM". An end is worded as "until"
    // and a moment, where shareBackDays gives "for" and a length.
    carry.shareBackUntil = clock.now().addDays(1).toLocalTime();
    EXPECT_EQ(ownerCarryLine(carry), "Keeping your own access until tomorrow, 12:00 PM.");
    EXPECT_EQ(accessLine(offerWith(carry)), "A hand-over, but Ana keeps access to it until tomorrow, 12:00 PM.");
    EXPECT_EQ(keepSentence(carry), "You keep access to it until tomorrow, 12:00 PM.");
}

TEST(SharingTexts, TakingAPhoneSaysTheyLoseAccessUnlessTheyKeepIt) {
    // Each message below ends with these two paragraphs, so the variants differ only in the
    // sentence before them.
    const QString tail = QStringLiteral(
        "\n\nThis cannot be undone from your side: only a transfer back would return it.\n\nAuto-renew is off, so add money "
        "before the term ends to keep it.");
    const QString start = QStringLiteral(
        "ana@x.example hands the phone over for good. Its data comes with it, as they left it: its files, its apps and "
        "everything signed in on it become yours.");
    EXPECT_EQ(takingTitle(offerWith(std::nullopt)), "Take Spare phone?");
    EXPECT_EQ(takingMessage(offerWith(std::nullopt)), start + " They lose all access." + tail);
    EXPECT_EQ(takingMessage(offerWith(defaultCarry())), start + " They lose all access." + tail);
    // With access kept, the sentence about losing it is dropped and nothing takes its place: the
    // 30 days are not mentioned here.
    EXPECT_EQ(takingMessage(offerWith(carryOf(false, false, true, false, false, 30))), start + tail);
}

TEST(SharingTexts, TheCountdownRoundsToWholeDays) {
    // countdown() is passed no clock, so the expected texts hold only if it reads the same time as
    // this one.
    TestClock clock;
    struct Case {
        std::optional<std::chrono::hours> left;
        const char* countdown;
    };
    // 23 h still reads "Expires today", though it would round up to a day. Beyond a day the
    // nearest whole number counts: 30 h is 1.25 days and reads 1, 50 h is 2.08 and reads 2, 84 h
    // is 3.5 and goes up to 4.
    const Case cases[] = {
        {std::nullopt, ""},   {30h, "1 day left"}, {50h, "2 days left"}, {5h, "Expires today"},
        {23h, "Expires today"}, {84h, "4 days left"}, {-1h, "Expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        OwnershipTransfer offer = offerWith(std::nullopt);
        // Without a time left, expiresAt stays unset and the countdown is empty. addMSecs wants
        // milliseconds, so 30 h becomes 108,000,000.
        if (c.left) offer.expiresAt = clock.now().addMSecs(std::chrono::milliseconds(*c.left).count());
        EXPECT_EQ(offer.countdown(), c.countdown);
    }
}

TEST(TransferRecipientCheck, OnlyAnAtIsAskedOfAnAddress) {
    constexpr qint64 own = 412700538819;
    const QString checkNumber = QStringLiteral("Check the account number: 12 digits, as shown under Account.");
    const QString neither = QStringLiteral("Enter the email or account number of their Orvane Cloud account");
    struct Case {
        const char* typed;
        std::optional<QString> recipient;
        QString error;
    };
    // An entry with an @ is passed on trimmed, its capitals kept. Digits may come with spaces,
    // dashes or a leading # and are returned in groups of four. Length alone does not decide: 1234
    // 5678 9012 and 1234 5678 9015 differ only in the last digit, yet the first is refused.
    const Case cases[] = {
        {"someone", std::nullopt, neither},
        {"   ", std::nullopt, neither},
        {"a@b", QStringLiteral("a@b"), {}},
        {" Friend@Example.com ", QStringLiteral("Friend@Example.com"), {}},
        {"demo@orvane.example", QStringLiteral("demo@orvane.example"), {}},   // the own address is the service's to refuse
        {"4127 0053 8819", std::nullopt, QStringLiteral("That's your own account number.")},
        {"1234 5678 9012", std::nullopt, checkNumber},
        {"#1234-5678-9015", QStringLiteral("1234 5678 9015"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const TransferRecipient check = checkTransferRecipient(c.typed, own);
        EXPECT_EQ(check.recipient, c.recipient);
        EXPECT_EQ(check.error, c.error);
    }
}

// Seven days read as a week, but fourteen stay "14 days" rather than becoming two weeks.
TEST(TransferRecipientCheck, TheKeepSentenceFollowsTheSpan) {
    EXPECT_EQ(keepSentence(defaultCarry()), "You will not be able to open it again.");
    EXPECT_EQ(keepSentence(carryOf(false, false, true, false, false)), "You keep access to it.");
    EXPECT_EQ(keepSentence(carryOf(false, false, true, false, false, 7)), "You keep access to it for 1 week.");
    EXPECT_EQ(keepSentence(carryOf(false, false, true, false, false, 14)), "You keep access to it for 14 days.");
    // A span chosen before the switch went off is not what the sender keeps.
    EXPECT_EQ(keepSentence(carryOf(false, false, false, false, false, 7)), "You will not be able to open it again.");
}
