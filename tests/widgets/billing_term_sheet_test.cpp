/*
 * Drives the billing term sheet inside a real modal window and reads back what it shows. Most
 * tests build a Plan from a few offers, open the sheet through the fixture's navigator, inspect
 * the rows and labels found in the widget tree, then close it with Escape or a click and wait for
 * the outcome to settle. The fixture holds the window, the navigator and the last picked term,
 * which the opening helper clears before each showing. The status wording is checked without a
 * window, through the sheet's static functions.
 */
#include "widgets/billing_term_sheet.h"

#include "modal_fixtures.h"

#include "state/catalogue_area.h"
#include "support/accessible.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/toast_card.h"

#include <gtest/gtest.h>

#include <optional>


namespace {

// A list price of 0 means the offer has no separate one: termOfferOf("day", 1, 62) gets a list
// price of 62, the same as its price. A sale passes both, so 750 against 1000 reads as 25% off.
TermOffer termOfferOf(const char* term, int days, qint64 cents, qint64 listCents = 0, bool onSale = false,
                const char* label = "") {
    TermOffer o;
    o.termId = QLatin1String(term);
    o.days = days;
    o.priceCents = cents;
    o.listPriceCents = listCents ? listCents : cents;
    o.onSale = onSale;
    o.saleLabel = QLatin1String(label);
    return o;
}

// The terms keep the order given here, which the tests rely on when they index rows. An empty list
// makes the sheet fall back to the supported terms.
Plan cloudWith(QList<TermOffer> terms) {
    Plan plan;
    plan.id = QStringLiteral("cloud");
    plan.name = QStringLiteral("Cloud");
    plan.monthlyCents = 1000;
    plan.terms = std::move(terms);
    return plan;
}

// Members are built in declaration order before the constructor body runs, so reduced motion is
// already in force when the window is made, and the window exists when the navigator joins its
// layout.
class BillingTermSheetTest : public ::testing::Test {
protected:
    BillingTermSheetTest() {
        navigator = new Navigator(new QWidget);
        // Adding the navigator to the layout reparents it to the window, which then deletes it;
        // the raw pointer must not be deleted here.
        window.window.layout()->addWidget(navigator);
    }
    // The destructor body runs before the members go, so a toast is dismissed while the window
    // still exists.
    ~BillingTermSheetTest() override { Toast::dismiss(); }

    // Searched anew on each call, and null while no sheet is in the window; the two helpers below
    // need an open sheet.
    BillingTermSheet* sheet() const { return window.window.findChild<BillingTermSheet*>(); }
    // The sheet's rows in reading order, as screen readers name them.
    QStringList rowNames() const {
        QStringList names;
        for (const SettingsRow* row : sheet()->findChildren<SettingsRow*>()) names << row->press()->accessibleNode().label;
        return names;
    }
    // A label counts only while visible, so text that exists in a hidden widget is not taken for
    // shown.
    bool shows(const QString& text) const {
        for (const StyledText* label : sheet()->findChildren<StyledText*>())
            if (label->text() == text && label->isVisible()) return true;
        return false;
    }
    // Opens the sheet and waits for it; records what it calls back with.
    std::shared_ptr<Outcome<bool>> open(BillingTerm current, const Plan& plan) {
        // Without this, a second opening in the same test could pass on the term picked in the
        // first.
        picked.reset();
        auto outcome = watch(showBillingTermSheet(navigator->top(), current, [this](BillingTerm term) { picked = term; }, plan));
        // The null check comes first because the sheet may not be in the tree yet. EXPECT is used
        // since an ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(test::waitUntil([&] { return sheet() && sheet()->isVisible(); }, std::chrono::seconds(5)));
        return outcome;
    }

    ReducedMotionGuard still{true};
    ModalWindow window{800, 900};
    Navigator* navigator;
    std::optional<BillingTerm> picked;
};

}  // namespace

TEST_F(BillingTermSheetTest, APlanWithoutOffersListsEverySupportedTermAndNoSale) {
    auto outcome = open(BillingTerm::month, cloudWith({}));
    const QList<BillingTerm> supported = CatalogueArea::supportedTerms();
    EXPECT_EQ(BillingTermSheet::termsOf(cloudWith({})), supported);
    const QStringList names = rowNames();
    ASSERT_EQ(names.size(), supported.size());
    // The accessible name continues after the term's label with status and price, so only its
    // start is compared.
    for (qsizetype i = 0; i < names.size(); ++i) EXPECT_TRUE(names[i].startsWith(supported[i].label())) << names[i].toStdString();
    EXPECT_TRUE(shows(BillingTermSheet::title));
    EXPECT_TRUE(shows(BillingTermSheet::subtitle));
    EXPECT_FALSE(shows(BillingTermSheet::allTermsLabel));
    window.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
}

TEST_F(BillingTermSheetTest, TermsOnSaleComeFirstUnderTheirHeadingAndAgainAmongAllTerms) {
    const Plan plan = cloudWith({termOfferOf("day", 1, 62), termOfferOf("week", 7, 750, 1000, true), termOfferOf("month", 30, 1000),
                             termOfferOf("year", 365, 9000, 9600, true, "Spring deal")});
    auto outcome = open(BillingTerm::month, plan);
    EXPECT_TRUE(shows(QStringLiteral("2 terms are discounted")));
    EXPECT_TRUE(shows(BillingTermSheet::allTermsLabel));
    // Week and year lead as the sale rows, then all four terms follow in plan order. The month has
    // neither sale, saving nor short-term status, so its name goes straight from label to price.
    EXPECT_EQ(rowNames(), (QStringList{"1 week 25% off $7.50", "1 year Spring deal $90.00", "1 day Short-term rate $0.62",
                                       "1 week 25% off $7.50", "1 month $10.00", "1 year Spring deal $90.00"}));
    // The struck list prices of the two sale terms, each shown in both of its rows.
    int struck = 0;
    // The month's own price also reads $10.00, so text labels are left out and the remaining
    // widgets are matched by accessible name. Two list prices in two rows each make 4.
    for (const QWidget* widget : sheet()->findChildren<QWidget*>())
        struck += !qobject_cast<const StyledText*>(widget) &&
                  (widget->accessibleName() == u"$10.00" || widget->accessibleName() == u"$96.00");
    EXPECT_EQ(struck, 4);
    window.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));

    EXPECT_EQ(BillingTermSheet::saleHeading(1), QStringLiteral("One term is discounted"));
}

TEST_F(BillingTermSheetTest, TheStatusLineTakesTheFirstRuleThatApplies) {
    struct Case {
        const char* what;
        TermOffer offer;
        const char* status;
    };
    // Neither on sale nor listed higher, so the saving alone decides its status.
    TermOffer saving = termOfferOf("year", 365, 9000);
    saving.savingsPct = 25;
    const Case cases[] = {
        {"on sale without a label", termOfferOf("week", 7, 750, 1000, true), "25% off"},
        {"on sale with a label", termOfferOf("week", 7, 750, 1000, true, "Flash"), "Flash"},
        {"saving", saving, "Save 25%"},
        {"a week without savings", termOfferOf("week", 7, 300), "Short-term rate"},
        {"a month without savings", termOfferOf("month", 30, 1000), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Plan plan = cloudWith({c.offer});
        EXPECT_EQ(BillingTermSheet::statusOf(BillingTerm::fromApiId(c.offer.termId), plan), QLatin1String(c.status));
    }
}

TEST_F(BillingTermSheetTest, TheCurrentTermIsMarkedAndPickingItStillCallsBack) {
    const Plan plan = cloudWith({termOfferOf("week", 7, 300), termOfferOf("month", 30, 1000)});
    auto outcome = open(BillingTerm::month, plan);
    // Nothing is on sale, so there is one row per offer in plan order: the week at 0, the month at
    // 1.
    const QList<SettingsRow*> rows = sheet()->findChildren<SettingsRow*>();
    ASSERT_EQ(rows.size(), 2);
    const auto labelOf = [](const SettingsRow* row, const QString& text) -> const StyledText* {
        for (const StyledText* label : row->findChildren<StyledText*>())
            if (label->text() == text) return label;
        return nullptr;
    };
    const StyledText* current = labelOf(rows[1], QStringLiteral("1 month"));
    const StyledText* other = labelOf(rows[0], QStringLiteral("1 week"));
    ASSERT_TRUE(current && other);
    EXPECT_EQ(current->textStyle().color, AppColors::accent());
    EXPECT_EQ(other->textStyle().color, AppColors::textPrimary());
    QTest::mouseClick(rows[1]->press(), Qt::LeftButton, {}, rows[1]->press()->rect().center());
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(picked, BillingTerm(BillingTerm::month));

    // Opens the sheet a second time to pick a term other than the current one, found by its full
    // accessible name.
    outcome = open(BillingTerm::month, plan);
    QWidget* week = test::findNamed(*sheet(), QStringLiteral("1 week Short-term rate $3.00"));
    ASSERT_NE(week, nullptr);
    QTest::mouseClick(week, Qt::LeftButton, {}, week->rect().center());
    ASSERT_TRUE(settled(outcome));
    EXPECT_EQ(picked, BillingTerm(BillingTerm::week));
}

TEST_F(BillingTermSheetTest, DismissingCallsNothing) {
    auto outcome = open(BillingTerm::month, cloudWith({termOfferOf("month", 30, 1000)}));
    window.key(Qt::Key_Escape);
    ASSERT_TRUE(settled(outcome));
    EXPECT_FALSE(picked);
}
