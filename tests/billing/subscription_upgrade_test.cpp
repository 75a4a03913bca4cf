#include "billing_fixture.h"

#include "billing/subscription_upgrade.h"
#include "billing/upgrade_parts.h"
#include "signin/two_factor_code_sheet.h"
#include "state/catalogue_area.h"
#include "state/subscriptions_area.h"
#include "util/fmt.h"
#include "widgets/settings_row.h"
#include "widgets/styled_text.h"
#include "widgets/toast_card.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QVBoxLayout>

using namespace test;

namespace {

constexpr qint64 upgradeSeedBalance = 500;
constexpr std::chrono::milliseconds upgradeRebuildMs{4000};   // the seed's start time

QString upgradeTestCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// Where a one-line text's baseline falls in `owner`, as its style sets it in its line box.
qreal baselineIn(const StyledText* text, const QWidget* owner) {
    const AppTextStyle style = text->textStyle();
    const QFontMetricsF metrics = style.metrics();
    const qreal top = text->mapTo(owner, QPoint(0, 0)).y();
    return top + (style.lineHeight() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
}

TEST(CostLineLayout, TheAmountSitsOnTheLabelsFirstLine) {
    struct Case {
        const char* label;
        std::optional<QString> note;
        bool strong;
    };
    const Case cases[] = {
        {"Cloud for 4 days", std::nullopt, false},
        {"Unused 4 days on Lite", QStringLiteral("What your own unused time is worth, valued as a refund would be"), false},
        {"Due now", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        auto* line = new CostLine(QString::fromLatin1(c.label), c.note, QStringLiteral("$1.86"), std::nullopt, c.strong);
        column->addWidget(line);
        column->addStretch();
        holder.resize(400, 300);
        holder.show();
        drainEvents();
        const StyledText* label = nullptr;
        const StyledText* value = nullptr;
        for (const StyledText* text : line->findChildren<StyledText*>()) {
            if (text->text() == QLatin1String(c.label)) label = text;
            if (text->text() == QLatin1String("$1.86")) value = text;
        }
        ASSERT_TRUE(label && value);
        EXPECT_NEAR(baselineIn(value, line), baselineIn(label, line), 1.0);
    }
}

class Upgrade : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        enter();
        page = new QWidget;
        page->setAccessibleName(QStringLiteral("Subscription page"));
        root->push(page);
        drainEvents();
    }

    UpgradeOption option(const QString& phoneId, const QString& planId) {
        const UpgradeQuote quote = run(state.subscriptions().upgradeQuote(phoneId));
        for (const UpgradeOption& candidate : quote.options)
            if (candidate.plan.id == planId) return candidate;
        ADD_FAILURE() << "no option for " << planId.toStdString();
        return {};
    }
    // Opens the review; `confirmed` holds its answer once it closes.
    void openReview(const QString& phoneId, UpgradeQuote quote, UpgradeOption chosen) {
        detach([](Upgrade* self, QWidget* context, QString id, UpgradeQuote q, UpgradeOption o) -> QCoro::Task<> {
            self->confirmed = co_await showUpgradeReview(context, id, q, o);
            self->reviewClosed = true;
        }(this, page, phoneId, std::move(quote), std::move(chosen)), "test");
        ASSERT_TRUE(waitUntil([&] { return review() != nullptr; }));
        drainEvents();
    }
    UpgradeReviewSheet* review() const { return shown<UpgradeReviewSheet>(); }
    UpgradedSheet* upgraded() const { return shown<UpgradedSheet>(); }
    QStringList lines() const {
        QStringList out;
        for (const CostLine* line : review()->costLines()) out << line->label() + " = " + line->value();
        return out;
    }

    QWidget* page = nullptr;
    std::optional<bool> confirmed;
    bool reviewClosed = false;
};

// Calls `seen` at the moment a toast appears, before anything after it can change the state.
class UpgradeToastWatch final : public QObject {
public:
    explicit UpgradeToastWatch(std::function<void()> seen) : seen_(std::move(seen)) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<ToastCard*>(watched)) seen_();
        return false;
    }

private:
    std::function<void()> seen_;
};

QCoro::Task<> upgradeAndNote(QWidget* page, AppState* state, QString id, UpgradeOption option, bool* finished) {
    co_await upgradePhone(page, *state, id, std::move(option));
    *finished = true;
}

class UpgradeUnverified : public BillingTest {};

}  // namespace

TEST(UpgradeRefusal, EachRefusalIsWordedForTheUser) {
    struct Case { const char* code; const char* text; };
    const Case cases[] = {
        {"not_an_upgrade", "That plan is not on offer for this phone any more"},
        {"device_busy", "Wait until Shop is online or off, then try again"},
        {"region_unavailable", "That plan is out of stock in this region right now"},
        {"capacity_unavailable", "That plan is out of stock in this region right now"},
        {"insufficient_balance", "Your balance does not cover it. Add money first"},
        {"unused_time_first", "Refund the unused time on Shop first, under Unused time, then upgrade"},
        {"upgrade_conflict", "Something changed while this was booked, and nothing was kept. Open the upgrade again and retry"},
        {"something_else", "The service's own words."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(upgradeRefusal(ApiException(c.code, "The service's own words.", false, 409), "Shop"), c.text);
    }
}

TEST(UpgradeConfirm, TheButtonWaitsForTheBalanceOnlyWhenSomethingIsDue) {
    struct Case { const char* what; qint64 due; std::optional<qint64> balance; bool wallet; const char* label; bool enabled; };
    const Case cases[] = {
        {"nothing due, balance unknown", 0, std::nullopt, true, "Upgrade to Pro", true},
        {"due, balance unknown", 533, std::nullopt, true, "Checking balance…", false},
        {"due, covered", 533, 533, true, "Upgrade for $5.33", true},
        {"due, short", 533, 532, true, "Upgrade for $5.33", false},
        {"due, owed from a refund", 533, -1250, true, "Upgrade for $5.33", false},
        {"nothing due, owed from a refund", 0, -1250, true, "Upgrade to Pro", true},
        // Without a wallet the balance is never known: the service judges the bill.
        {"due, no wallet", 533, std::nullopt, false, "Upgrade for $5.33", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpgradeReviewSheet::Confirm confirm = UpgradeReviewSheet::confirmFor(c.due, "Pro", c.balance, c.wallet);
        EXPECT_EQ(confirm.label, c.label);
        EXPECT_EQ(confirm.enabled, c.enabled);
    }
}

TEST(UpgradeSpendRow, TheStatusSaysWhetherTheBalanceCoversTheBill) {
    struct Case { const char* what; std::optional<qint64> balance; bool canAdd; const char* text; bool warning; };
    const Case cases[] = {
        {"unknown", std::nullopt, true, "Checking", false},
        {"owed, top-ups open", -100, true, "Owed from a refund; add money to clear it", true},
        {"owed, top-ups closed", -100, false, "Owed from a refund", true},
        {"short, top-ups open", 300, true, "+$2.33 more needed · tap to add money", true},
        {"short, top-ups closed", 300, false, "+$2.33 more needed · adding money is not open right now", true},
        {"covered", 533, true, "Covers this", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SpendRow::statusOf(c.balance, 533, c.canAdd), (SpendRow::Status{c.text, c.warning}));
    }
}

TEST_F(Upgrade, TheReviewBillsTheNewPlanLessTheUnusedTimeAndConfirms) {
    run(state.wallet().loadWallet());
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    const UpgradeOption cloud = option("ph-1002", "cloud");
    ASSERT_GT(cloud.dueCents, 0);
    openReview("ph-1002", quote, cloud);
    EXPECT_EQ(review()->titleText(), "Upgrade to Cloud?");
    EXPECT_EQ(review()->bodyText(), QStringLiteral("3 vCPU · 4 GB RAM · 32 GB. Until %1, then %2 every week. Rebuilt in a few "
                                                   "minutes; nothing on it is lost.")
                                        .arg(Fmt::dateLong(quote.renewsOn), upgradeTestCents(cloud.nextPeriodPriceCents)));
    EXPECT_EQ(lines(), (QStringList{"Cloud for 4 days = " + upgradeTestCents(cloud.remainingPriceCents),
                                    "Unused 4 days on Lite = −" + upgradeTestCents(cloud.creditCents),
                                    "Due now = " + upgradeTestCents(cloud.dueCents)}));
    EXPECT_EQ(review()->costLines()[1]->note(), "What your own unused time is worth, valued as a refund would be");
    ASSERT_TRUE(review()->spendRow());
    EXPECT_EQ(review()->spendRow()->valueText(), "$5.00");
    EXPECT_EQ(review()->spendRow()->status().text, "Covers this");
    PrimaryButton* confirm = review()->confirmButton();
    EXPECT_EQ(confirm->label(), "Upgrade for " + upgradeTestCents(cloud.dueCents));
    ASSERT_TRUE(confirm->isEnabled());
    click(confirm);
    ASSERT_TRUE(waitUntil([&] { return reviewClosed; }));
    EXPECT_EQ(confirmed, true);
}

TEST_F(Upgrade, ADismissedReviewAnswersNothing) {
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    openReview("ph-1002", quote, option("ph-1002", "cloud"));
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return reviewClosed; }));
    EXPECT_EQ(confirmed, std::nullopt);
}

TEST_F(Upgrade, ACreditAboveThePriceLeavesNothingDueAndTheRestForTheBalance) {
    UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1001"));
    UpgradeOption pro = option("ph-1001", "pro");
    pro.creditCents = 2000;
    pro.remainingPriceCents = 1500;
    pro.dueCents = 0;
    pro.leftoverCents = 500;
    openReview("ph-1001", quote, pro);
    EXPECT_EQ(lines().mid(2), (QStringList{"Due now = Nothing", "Left over, to your balance = +$5.00"}));
    EXPECT_FALSE(review()->spendRow());
    EXPECT_EQ(review()->confirmButton()->label(), "Upgrade to Pro");
    EXPECT_TRUE(review()->confirmButton()->isEnabled());
}

TEST_F(Upgrade, DueWhileTheBalanceIsUnknownWaitsUntilTheWalletLoads) {
    ASSERT_FALSE(state.wallet().walletCents().has_value());
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    openReview("ph-1002", quote, option("ph-1002", "cloud"));
    EXPECT_EQ(review()->confirmButton()->label(), "Checking balance…");
    EXPECT_FALSE(review()->confirmButton()->isEnabled());
    EXPECT_EQ(review()->spendRow()->status().text, "Checking");
    run(state.wallet().loadWallet());
    drainEvents();
    EXPECT_TRUE(review()->confirmButton()->label().startsWith("Upgrade for $"));
    EXPECT_TRUE(review()->confirmButton()->isEnabled());
}

TEST_F(Upgrade, ABalanceOwedFromARefundBlocksTheUpgrade) {
    standin().control("wallet", QJsonObject{{"account", "demo@orvane.example"}, {"balance_cents", -1250}});
    run(state.wallet().loadWallet());
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    openReview("ph-1002", quote, option("ph-1002", "cloud"));
    EXPECT_FALSE(review()->confirmButton()->isEnabled());
    EXPECT_EQ(review()->spendRow()->valueText(), "$-12.50");
    EXPECT_EQ(review()->spendRow()->status(), (SpendRow::Status{"Owed from a refund; add money to clear it", true}));
    // The row adds money without a preset amount.
    ASSERT_TRUE(review()->spendRow()->row()->press());
    click(review()->spendRow()->row()->press());
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    EXPECT_FALSE(topUp()->shortfallCents().has_value());
}

TEST_F(Upgrade, WithoutAWalletTheUpgradeCanBeSentAndALowBalanceIsToasted) {
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
    run(state.wallet().loadWallet());
    ASSERT_FALSE(state.wallet().walletAvailable());
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1001"));
    const UpgradeOption gaming = option("ph-1001", "gaming");
    ASSERT_GT(gaming.dueCents, upgradeSeedBalance);
    openReview("ph-1001", quote, gaming);
    EXPECT_FALSE(review()->spendRow());
    EXPECT_EQ(review()->confirmButton()->label(), "Upgrade for " + upgradeTestCents(gaming.dueCents));
    ASSERT_TRUE(review()->confirmButton()->isEnabled());
    closeTop();

    run(upgradePhone(page, state, "ph-1001", gaming));
    EXPECT_EQ(toastText(), "Your balance does not cover it. Add money first");
    EXPECT_FALSE(topUp());
    EXPECT_EQ(state.phones().device("ph-1001").plan.id, "cloud");
}

TEST_F(Upgrade, TheBalanceRowFollowsWhetherTheWalletIsOffered) {
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    openReview("ph-1002", quote, option("ph-1002", "cloud"));
    ASSERT_TRUE(review()->spendRow());
    EXPECT_FALSE(review()->confirmButton()->isEnabled());

    // Learnt only once the sheet is open: the service has no wallet.
    standin().script("GET", "/v1/billing/wallet", QJsonArray{refusal(404, "unknown", "No such route.")});
    run(state.wallet().loadWallet());
    drainEvents();
    ASSERT_FALSE(state.wallet().walletAvailable());
    EXPECT_FALSE(review()->spendRow());
    EXPECT_FALSE(shown<SpendRow>());
    EXPECT_TRUE(review()->confirmButton()->isEnabled());

    // And back: the wallet is offered again and its balance covers the bill.
    run(state.wallet().loadWallet());
    drainEvents();
    ASSERT_TRUE(review()->spendRow());
    EXPECT_TRUE(review()->spendRow()->isVisible());
    EXPECT_EQ(review()->spendRow()->status().text, "Covers this");
    EXPECT_TRUE(review()->confirmButton()->isEnabled());
}

TEST_F(Upgrade, ALowBalanceOpensTheTopUpForWhatIsMissing) {
    run(state.wallet().loadWallet());
    const UpgradeOption gaming = option("ph-1001", "gaming");
    detach(upgradePhone(page, state, "ph-1001", gaming), "test");
    ASSERT_TRUE(waitUntil([&] { return topUp() != nullptr; }));
    EXPECT_EQ(topUp()->shortfallCents(), gaming.dueCents - upgradeSeedBalance);
}

TEST_F(Upgrade, RefusalsNameThePhone) {
    standin().control("phone_state", QJsonObject{{"id", "ph-1001"}, {"state", "starting"}});
    const UpgradeOption pro = option("ph-1001", "pro");
    run(upgradePhone(page, state, "ph-1001", pro));
    EXPECT_EQ(toastText(), "Wait until Work phone is online or off, then try again");
    Toast::dismiss();

    // A week bought ahead on Shop: it is to be refunded before the plan can change.
    const UpgradeOption pricedNow = option("ph-1002", "pro");
    standin().control("phone_state", QJsonObject{{"id", "ph-1002"}, {"renews_in_days", 11}});
    run(state.phones().syncDevice("ph-1002"));
    run(upgradePhone(page, state, "ph-1002", pricedNow));
    EXPECT_EQ(toastText(), "Refund the unused time on Shop first, under Unused time, then upgrade");
    EXPECT_FALSE(upgraded());
}

TEST_F(Upgrade, TheRefusalIsToastedOnceThePhoneIsPutBack) {
    const QString phonePath = QStringLiteral("/v1/devices/ph-1002");
    standin().script("POST", phonePath + "/subscription/upgrade",
                     QJsonArray{refusal(409, "upgrade_conflict", "Changed meanwhile.")});
    // The re-read fails too: only the state's own undo can have put the phone back.
    standin().script("GET", phonePath, QJsonArray{refusal(409, "device_busy", "Busy.")});
    const DeviceStatus before = state.phones().device("ph-1002").status;
    ASSERT_NE(before, DeviceStatus::upgrading);
    std::optional<RozorOdive> atToast;
    UpgradeToastWatch watch([&] { atToast = state.phones().device("ph-1002"); });
    run(upgradePhone(page, state, "ph-1002", option("ph-1002", "pro")));
    EXPECT_EQ(toastText(),
              "Something changed while this was booked, and nothing was kept. Open the upgrade again and retry");
    ASSERT_TRUE(atToast);
    EXPECT_EQ(atToast->plan.id, "lite");
    EXPECT_EQ(atToast->status, before);
    EXPECT_FALSE(atToast->upgrading);
}

TEST_F(Upgrade, TheUpgradedSheetFollowsThePhoneBackOnline) {
    ASSERT_TRUE(waitUntil([&] { return standin().realtimeListeners(QStringLiteral("demo@orvane.example")) > 0; }));
    run(state.wallet().loadWallet());
    const UpgradeOption cloud = option("ph-1002", "cloud");
    detach(upgradePhone(page, state, "ph-1002", cloud), "test");
    ASSERT_TRUE(waitUntil([&] { return upgraded() != nullptr; }));
    drainEvents();
    EXPECT_EQ(upgraded()->headlineText(), "Shop is now a Cloud.");
    EXPECT_EQ(upgraded()->statusText(), "Rebuilding…");
    EXPECT_EQ(upgraded()->bodyText(),
              "It is being rebuilt with the new hardware now. Back online in a few minutes; nothing on it is lost.");
    EXPECT_EQ(upgraded()->factText(), QStringLiteral("%1 of the time you had already paid came off the price, so this cost %2 "
                                                     "instead of %3.")
                                          .arg(upgradeTestCents(cloud.creditCents), upgradeTestCents(cloud.dueCents),
                                               upgradeTestCents(cloud.remainingPriceCents)));
    QStringList jumps;
    for (const SpecJump* jump : upgraded()->jumps()) jumps << jump->label() + " " + jump->value() + " " + jump->wasText();
    EXPECT_EQ(jumps, (QStringList{"vCPU 3 was 2", "RAM 4 GB was 2 GB", "Storage 32 GB was 16 GB"}));

    standin().advance(upgradeRebuildMs);
    ASSERT_TRUE(waitUntil([&] { return upgraded()->statusText() == "Back online"; }));
    EXPECT_EQ(upgraded()->bodyText(), "Rebuilt and back online, with everything on it exactly where you left it.");
    click(upgraded()->doneButton());
    ASSERT_TRUE(waitUntil([&] { return upgraded() == nullptr; }));
}

TEST_F(Upgrade, BothSheetsKeepTheirButtonInSightInASmallWindow) {
    resize(1280, 800);
    const auto inSight = [&](QWidget* button) {
        // Wholly unclipped by the scrolling column and inside the window.
        const QRect inWindow(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        return button->isVisible() && button->visibleRegion() == QRegion(button->rect()) &&
               window->rect().contains(inWindow);
    };
    run(state.wallet().loadWallet());
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    const UpgradeOption cloud = option("ph-1002", "cloud");
    openReview("ph-1002", quote, cloud);
    EXPECT_TRUE(inSight(review()->confirmButton()));
    closeTop();

    detach(showUpgraded(page, "ph-1002", state.catalogue().phonePlan("lite"), cloud), "test");
    ASSERT_TRUE(waitUntil([&] { return upgraded() != nullptr; }));
    drainEvents();
    EXPECT_TRUE(inSight(upgraded()->doneButton()));
    click(upgraded()->doneButton());
    ASSERT_TRUE(waitUntil([&] { return upgraded() == nullptr; }));
}

TEST_F(Upgrade, AnUnchangedSpecShowsNoPreviousValueAndNothingDueSaysSo) {
    Plan before = state.catalogue().phonePlan("cloud");
    UpgradeOption bigger;
    bigger.plan = state.catalogue().phonePlan("pro");
    bigger.plan.ramGb = before.ramGb;
    bigger.creditCents = 700;
    bigger.remainingPriceCents = 600;
    detach(showUpgraded(page, "ph-1001", before, bigger), "test");
    ASSERT_TRUE(waitUntil([&] { return upgraded() != nullptr; }));
    ASSERT_EQ(upgraded()->jumps().size(), 3);
    EXPECT_EQ(upgraded()->jumps()[0]->wasText(), "was 3");
    EXPECT_EQ(upgraded()->jumps()[1]->wasText(), "");
    EXPECT_EQ(upgraded()->jumps()[2]->wasText(), "was 32 GB");
    EXPECT_EQ(upgraded()->factText(), "$7.00 of the time you had already paid covered all of it. Nothing was charged.");
    EXPECT_EQ(upgraded()->statusText(), "Back online");   // Work phone is online
}

TEST_F(Upgrade, BothSheetsEmptyOnceThePhoneIsGone) {
    const UpgradeQuote quote = run(state.subscriptions().upgradeQuote("ph-1002"));
    const UpgradeOption cloud = option("ph-1002", "cloud");
    openReview("ph-1002", quote, cloud);
    const QPointer<UpgradeReviewSheet> below = review();   // out of sight once the other sheet opens over it
    detach(showUpgraded(page, "ph-1002", state.catalogue().phonePlan("lite"), cloud), "test");
    ASSERT_TRUE(waitUntil([&] { return upgraded() != nullptr; }));
    ASSERT_TRUE(below);
    ASSERT_FALSE(below->phoneGone());
    ASSERT_FALSE(upgraded()->phoneGone());
    state.phones().forget("ph-1002");
    state.notifyListeners();
    drainEvents();
    EXPECT_TRUE(below->phoneGone());
    EXPECT_FALSE(below->confirmButton()->isVisibleTo(below));
    EXPECT_TRUE(upgraded()->phoneGone());
    EXPECT_FALSE(upgraded()->doneButton()->isVisible());
}

TEST_F(Upgrade, APageLeftWhileTheUpgradeIsSentHearsNothingOfTheAnswer) {
    const QString path = QStringLiteral("/v1/devices/ph-1002/subscription/upgrade");
    standin().script("POST", path, QJsonArray{QJsonObject{{"status", 409},
                                                          {"body", QJsonObject{{"error", QJsonObject{{"code", "device_busy"},
                                                                                                     {"message", "Busy."}}}}},
                                                          {"hold_ms", 1000}}});
    const auto sent = [&] { return standin().sentCount(QStringLiteral("POST"), path); };
    QCoro::Task<> upgrading = upgradePhone(page, state, "ph-1002", option("ph-1002", "pro"));
    ASSERT_TRUE(waitUntil([&] { return sent() == 1; }));
    EXPECT_EQ(state.phones().device("ph-1002").status, DeviceStatus::upgrading);
    root->pop();
    standin().advance(std::chrono::milliseconds(1000));
    // To its end: the state undid the upgrade and read the phone again, the flow stopped.
    run(std::move(upgrading));
    drainEvents();
    EXPECT_EQ(state.phones().device("ph-1002").plan.id, "lite");
    EXPECT_EQ(toastText(), "");
    EXPECT_FALSE(upgraded());
}

TEST_F(Upgrade, AnUpgradeRefusedForTheAddressIsSentAgainOnceItIsConfirmed) {
    const QString path = QStringLiteral("/v1/devices/ph-1002/subscription/upgrade");
    // The demo account's address is confirmed by the time the refusal is met.
    standin().script("POST", path, QJsonArray{refusal(403, "email_not_verified", "Confirm your email address first.")});
    run(state.wallet().loadWallet());
    detach(upgradePhone(page, state, "ph-1002", option("ph-1002", "cloud")), "test");
    ASSERT_TRUE(waitUntil([&] { return upgraded() != nullptr; }));
    QStringList keys;
    for (const QJsonObject& request : standin().sent(QStringLiteral("POST"), path))
        keys << request["headers"]["idempotency-key"].toString();
    ASSERT_EQ(keys.size(), 2);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(state.phones().device("ph-1002").plan.id, "cloud");
}

TEST_F(UpgradeUnverified, GivingUpTheAddressConfirmationChangesNothing) {
    const QString path = QStringLiteral("/v1/devices/ph-1002/subscription/upgrade");
    standin().control(QStringLiteral("hand_over"), QJsonObject{{"id", "ph-1002"}, {"to", "unverified@orvane.example"}});
    enter(QStringLiteral("unverified@orvane.example"));
    auto* page = new QWidget;
    root->push(page);
    drainEvents();
    ASSERT_TRUE(state.phones().deviceOrNull("ph-1002"));
    standin().script("POST", path, QJsonArray{refusal(403, "email_not_verified", "Confirm your email address first.")});
    UpgradeOption pro;
    pro.plan = state.catalogue().phonePlan("pro");
    bool finished = false;
    detach(upgradeAndNote(page, &state, "ph-1002", pro, &finished), "test");
    ASSERT_TRUE(waitUntil([&] { return shown<TwoFactorCodeSheet>() != nullptr; }));
    closeTop();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    drainEvents();
    EXPECT_EQ(toastText(), "");
    EXPECT_FALSE(shown<UpgradedSheet>());
    EXPECT_FALSE(shown<TopUpSheet>());
    EXPECT_EQ(state.phones().device("ph-1002").plan.id, "lite");
    EXPECT_FALSE(state.phones().device("ph-1002").upgrading);
    EXPECT_EQ(standin().sentCount(QStringLiteral("POST"), path), 1);

}
