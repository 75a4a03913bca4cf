/*
 * Takes a plan upgrade from the choice of an option to the phone being rebuilt, as a chain of
 * coroutines with two sheets of its own. showUpgrade() awaits the options, then the review sheet,
 * then upgradePhone(), which sends the request and ends in a toast, a top-up or the closing sheet.
 * Because a wait can outlive the page, the flow tests it through a QPointer before going on. Both
 * sheets keep the phone's id, not its record, and look the record up again in refresh() when the
 * state reports a matching change; without a record they hide their content and button. Amounts
 * stay in whole cents until upgradeCentsText() words them.
 */
#include "billing/subscription_upgrade.h"

#include "api/api_exception.h"
#include "billing/top_up_sheet.h"
#include "billing/upgrade_options_sheet.h"
#include "billing/upgrade_parts.h"
#include "models/rozor_odive.h"
#include "signin/verify_email.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/log_failure.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/app_card.h"
#include "widgets/app_sheet_route.h"
#include "widgets/device_artwork.h"
#include "widgets/hairline.h"
#include "widgets/haptics.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/pinned_sheet.h"
#include "widgets/primary_button.h"
#include "widgets/scale_fade_effect.h"
#include "widgets/settings_group.h"
#include "widgets/status_dot.h"
#include "widgets/styled_text.h"
#include "widgets/toast.h"
#include "widgets/tween.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int upgradeGap = 12;
constexpr int upgradeCardPadding = 16;
constexpr qreal upgradeGlowAlpha = 0.16;
constexpr qreal upgradeStartScale = 0.9;
constexpr qreal upgradeDotSize = 8;

// The divisor is a double, so the cents survive: 1250 becomes 12.5, where an integer division
// would give 12.
QString upgradeCentsText(qint64 cents) { return Fmt::price(cents / 100.0); }

// The null test has to come first, as the QPointer clears itself when the page is destroyed. A
// page that still exists but that its navigator no longer holds counts as gone too.
bool upgradePageShown(const QPointer<QWidget>& page) { return page && Navigator::holds(page); }

// A task that finishes at once. upgradePhone() returns it when the state is gone, so that its
// action has a task to hand back in either case.
QCoro::Task<> upgradeNothing() { co_return; }

// The pointer is taken by value, so the coroutine keeps its own copy while it is suspended. With a
// null state it finishes without asking for anything.
QCoro::Task<> upgradeRegions(QPointer<AppState> state) {
    if (state) co_await state->catalogue().refreshRegions();
}

// The new phone in an accent glow, growing into place as the sheet opens.
class UpgradeHero final : public QWidget {
public:
    UpgradeHero(ArtworkTier tier, QWidget* parent) : QWidget(parent) {
        setFixedHeight(UpgradedSheet::heroHeight);
        DeviceArtwork::Inputs inputs;
        inputs.width = UpgradedSheet::artworkWidth;
        inputs.height = UpgradedSheet::artworkHeight;
        inputs.detail = ArtworkDetail::clockAndDots;
        inputs.highlight = true;
        inputs.clockText = QStringLiteral("21:42");
        inputs.tier = tier;
        artwork_ = new DeviceArtwork(inputs, this);
        // setGraphicsEffect() makes the artwork the owner of the effect; the lambda below only
        // borrows the pointer.
        auto* effect = new ScaleFadeEffect(artwork_);
        artwork_->setGraphicsEffect(effect);
        grow_ = new Tween(0, UpgradedSheet::entrance, QEasingCurve::OutCubic, this);
        connect(grow_, &Tween::changed, this, [this, effect] {
            // One tween value drives both size and opacity: at 0 the artwork has 0.9 of its size
            // and is invisible, at 0.5 it has 0.9 + 0.1 * 0.5 = 0.95 and is half opaque, at 1 it
            // is full size and solid.
            effect->setScale(upgradeStartScale + (1 - upgradeStartScale) * grow_->value());
            effect->setOpacity(grow_->value());
        });
        // The starting look is set by hand, so it does not depend on the tween reporting its first
        // value before the sheet is painted.
        effect->setScale(upgradeStartScale);
        effect->setOpacity(0);
        grow_->animateTo(1);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // No layout manages the artwork, so it is centred again on every resize. With the strip
        // fixed at 184 and the artwork 162 high, its top lies at (184 - 162) / 2 = 11. On a strip
        // narrower than 92 the x turns negative and both sides are cut alike.
        artwork_->move((width() - UpgradedSheet::artworkWidth) / 2, (height() - UpgradedSheet::artworkHeight) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The glow is wider than the strip is tall: its faint rim above and below is cut off.
        const QPointF centre = QRectF(rect()).center();
        // The gradient and the ellipse share the radius 220 / 2 = 110, so the colour has faded to
        // nothing just where the ellipse ends and no edge shows. In a strip 184 high, (220 - 184)
        // / 2 = 18 pixels are lost at the top and at the bottom.
        QRadialGradient glow(centre, UpgradedSheet::glowSide / 2.0);
        glow.setColorAt(0, AppColors::withAlpha(AppColors::accent(), upgradeGlowAlpha));
        glow.setColorAt(1, AppColors::withAlpha(AppColors::accent(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, UpgradedSheet::glowSide / 2.0, UpgradedSheet::glowSide / 2.0);
    }

private:
    DeviceArtwork* artwork_;
    Tween* grow_;
};

// The part of a sheet's column that empties when its phone leaves, laid out at the flow's gap.
QWidget* upgradeContent(QWidget* column) {
    // There are two levels because the sheet hides `content` as a whole while the column itself
    // stays in place. Both sheets cast the layout of the returned widget to QVBoxLayout, so it
    // must remain one.
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(column);
    outer->addWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(upgradeGap);
    return content;
}

StyledText* upgradeText(const QString& text, StyledText::Style style, QWidget* parent) {
    return new StyledText(text, std::move(style), true, parent);
}

}  // namespace

// ---- The flow

QString upgradeRefusal(const ApiException& error, const QString& name) {
    // The first match wins, and an error that fits none of the cases is shown with its own
    // message. The name is filled in only where the advice concerns that one phone.
    if (error.isNotAnUpgrade()) return QStringLiteral("That plan is not on offer for this phone any more");
    if (error.isDeviceBusy()) return QStringLiteral("Wait until %1 is online or off, then try again").arg(name);
    if (error.isRegionUnavailable()) return QStringLiteral("That plan is out of stock in this region right now");
    if (error.isInsufficientBalance()) return QStringLiteral("Your balance does not cover it. Add money first");
    if (error.isUnusedTimeFirst())
        return QStringLiteral("Refund the unused time on %1 first, under Unused time, then upgrade").arg(name);
    if (error.isUpgradeConflict())
        return QStringLiteral("Something changed while this was booked, and nothing was kept. Open the upgrade again and retry");
    return error.message();
}

QCoro::Task<> showUpgrade(QWidget* page, QString deviceId) {
    // `page` dangles once the widget is destroyed, so after each wait `shown` is tested before
    // `page` is used again.
    const QPointer<QWidget> shown(page);
    if (!page) co_return;
    // The state is held weakly as well, since it has to be dereferenced after two waits.
    const QPointer<AppState> state(&AppScope::read(page));
    // Both only make the sheets more current: neither is waited for, and a failure changes nothing.
    detach(logFailure(state->wallet().loadWallet(), QStringLiteral("wallet: not read for an upgrade")),
           QStringLiteral("billing[upgrade]"));
    detach(upgradeRegions(state), QStringLiteral("billing[upgrade]"));
    // Up to the confirmation no upgrade has been requested, so leaving either sheet simply ends
    // the flow.
    const std::optional<UpgradeChoice> chosen = co_await showUpgradeOptions(page, deviceId);
    if (!chosen || !upgradePageShown(shown)) co_return;
    // The review is given the quote that came back with the choice, so the bill rests on that
    // quote and no other is fetched in between.
    const std::optional<bool> confirmed = co_await showUpgradeReview(page, deviceId, chosen->quote, chosen->option);
    // A dismissed review has no value and counts as a no; only an explicit true goes on. The state
    // is tested here because the next line turns it into a reference.
    if (!confirmed.value_or(false) || !upgradePageShown(shown) || !state) co_return;
    co_await upgradePhone(page, *state, deviceId, chosen->option);
}

QCoro::Task<> upgradePhone(QWidget* page, AppState& state, QString deviceId, UpgradeOption option) {
    const QPointer<QWidget> shown(page);
    // The record is used only before the first wait. What is needed later is copied out of it,
    // since the pointer may not outlast a change of the phones.
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId);
    if (!phone) co_return;
    const QString name = phone->name;
    // Has to be read before the request: once the upgrade is through, the record may already carry
    // the new plan, and the closing sheet would compare that plan with itself.
    const Plan previous = phone->plan;
    const QPointer<AppState> guard(&state);
    // The action can run after a wait of its own, so it captures the weak pointer and copies, not
    // the `state` reference. Being a named local, it lives in this coroutine's frame until the
    // wait below is over.
    std::function<QCoro::Task<>()> action = [guard, deviceId, option] {
        return guard ? guard->subscriptions().upgrade(deviceId, option) : upgradeNothing();
    };
    // C++ does not allow co_await inside a catch handler, and a refusal may have to await the
    // top-up. The handler therefore only stores the error, and it is dealt with after the try
    // block.
    std::optional<ApiException> refusal;
    VerifiedResult<void> done;
    try {
        done = co_await requireVerifiedEmail<void>(page, action, QStringLiteral("upgrade"));
    } catch (const ApiException& error) {
        refusal = error;
    }
    // Comes before the refusal is looked at: the toast and both sheets need the page, so once it
    // is gone the outcome is not shown, whether the upgrade went through or not.
    if (!upgradePageShown(shown)) co_return;
    if (refusal) {
        // Without a wallet the top-up cannot open and the refusal is toasted instead.
        if (refusal->isInsufficientBalance()) {
            co_await showTopUpForShortfall(page, option.dueCents, *refusal, upgradeRefusal(*refusal, name));
        } else {
            Toast::show(page, upgradeRefusal(*refusal, name), ToastOptions::failure());
        }
        co_return;
    }
    // An empty result without an exception ends the flow quietly, with no toast, no haptic and no
    // closing sheet.
    if (!done) co_return;
    Haptics::impact(HapticImpact::medium);
    co_await showUpgraded(page, deviceId, previous, option);
}

// ---- UpgradeReviewSheet

UpgradeReviewSheet::Confirm UpgradeReviewSheet::confirmFor(qint64 dueCents, const QString& planName,
                                                           std::optional<qint64> balanceCents, bool walletAvailable) {
    // A service without a wallet never tells a balance: the service itself judges the bill.
    const bool checking = dueCents > 0 && !balanceCents && walletAvailable;
    // Once `checking` is ruled out, a bill with a wallet has a known balance, so value_or(0) is
    // only a fallback. With 500 due, a balance of 499 disables the button and 500 enables it.
    // While the balance is unknown, `checking` wins and the button waits under its own label.
    const bool shortOf = dueCents >= 1 && !checking && walletAvailable && balanceCents.value_or(0) < dueCents;
    if (checking) return {QStringLiteral("Checking balance…"), false};
    if (dueCents > 0) return {QStringLiteral("Upgrade for ") + upgradeCentsText(dueCents), !shortOf};
    // With nothing due the balance does not matter, so the upgrade can be confirmed even while the
    // wallet is unread.
    return {QStringLiteral("Upgrade to ") + planName, true};
}

// The bill is written once, from the quote and option passed in. Later state changes reach only
// refresh(), which switches visibility and the button but leaves the amounts alone.
UpgradeReviewSheet::UpgradeReviewSheet(AppState& state, QString deviceId, UpgradeQuote quote, UpgradeOption option,
                                       QWidget* parent)
    : QWidget(parent), state_(&state), deviceId_(std::move(deviceId)), quote_(std::move(quote)), option_(std::move(option)) {
    auto* column = new QWidget;
    content_ = upgradeContent(column);
    auto* layout = static_cast<QVBoxLayout*>(content_->layout());

    // The parameters have been moved from by now, so everything below reads the members.
    const Plan& plan = option_.plan;
    title_ = upgradeText(QStringLiteral("Upgrade to %1?").arg(plan.name), [] { return AppText::titleXs(); }, content_);
    layout->addWidget(title_);
    // The four texts go into one arg() call, which fills them in a single pass: a "%2" inside an
    // inserted text would not be taken for a placeholder.
    body_ = upgradeText(QStringLiteral("%1. Until %2, then %3 every %4. Rebuilt in a few minutes; nothing on it is lost.")
                            .arg(plan.specLine(), Fmt::dateLong(quote_.renewsOn), upgradeCentsText(option_.nextPeriodPriceCents),
                                 quote_.term.shortLabel()),
                        [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, content_);
    layout->addWidget(body_);

    // Null when the phone left before the sheet was built. The credit line then names no plan,
    // which is not seen because refresh() hides the content.
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    const QString remaining = quote_.remainingDaysLabel();
    auto* bill = new QWidget;
    auto* lines = new QVBoxLayout(bill);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    // `lines_` follows the order on screen: price, credit, amount due and, only with a positive
    // leftover, a fourth line. The amounts are taken from the option as they are; nothing is
    // subtracted here, so they must already agree with each other.
    lines_ << new CostLine(QStringLiteral("%1 for %2").arg(plan.name, remaining), std::nullopt,
                           upgradeCentsText(option_.remainingPriceCents), std::nullopt, false, bill);
    // The credit is expected as a positive number, because the minus is put in front of the text
    // by hand.
    lines_ << new CostLine(QStringLiteral("Unused %1 on %2").arg(remaining, phone ? phone->plan.name : QString()),
                           QStringLiteral("What your own unused time is worth, valued as a refund would be"),
                           QStringLiteral("−") + upgradeCentsText(option_.creditCents), ColorRef(&AppColors::online), false,
                           bill);
    lines->addWidget(lines_[0]);
    lines->addWidget(lines_[1]);
    lines->addWidget(new Hairline(0, 0, bill, style::Hairline::raised()));
    lines_ << new CostLine(QStringLiteral("Due now"), std::nullopt,
                           option_.dueCents == 0 ? QStringLiteral("Nothing") : upgradeCentsText(option_.dueCents), std::nullopt,
                           true, bill);
    lines->addWidget(lines_.last());
    if (option_.leftoverCents > 0) {
        lines_ << new CostLine(QStringLiteral("Left over, to your balance"), std::nullopt,
                               QStringLiteral("+") + upgradeCentsText(option_.leftoverCents), ColorRef(&AppColors::online),
                               false, bill);
        lines->addWidget(lines_.last());
    }
    AppCard::Options card;
    card.padding = QMargins(upgradeCardPadding, upgradeCardPadding, upgradeCardPadding, upgradeCardPadding);
    card.radius = 14;
    card.face = ColorRef(&AppColors::surface2);
    card.border = ColorRef(&AppColors::border);
    layout->addWidget(new AppCard(bill, card, content_));

    // Built whenever something is due and shown while the service offers a wallet: that is
    // learnt only once the wallet is read, which may be after the sheet opened.
    if (option_.dueCents > 0) {
        // With nothing due, both the row and its group stay null, which is why refresh() and
        // spendRow() test the group first.
        spend_ = new SpendRow(state, option_.dueCents);
        spendGroup_ = new SettingsGroup({spend_}, content_);
        layout->addWidget(spendGroup_);
    }

    // The sheet sends nothing itself: it closes its route with true, which showUpgradeReview()
    // hands back to the flow. The label is empty only until refresh() runs at the end of the
    // constructor.
    confirm_ = new PrimaryButton(QString(), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close(true);
    });

    fillPinnedSheet(this, column, confirm_, upgradeGap);
    // Whether its phone is still listed, and the balance.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones | StatePart::wallet, deviceId_)) refresh();
    });
    refresh();
}

void UpgradeReviewSheet::refresh() {
    if (!state_) return;
    // Looked up anew each time, so a phone that is listed again brings the content back. The
    // button is hidden separately because it is pinned outside `content_`.
    gone_ = state_->phones().deviceOrNull(deviceId_) == nullptr;
    content_->setVisible(!gone_);
    confirm_->setVisible(!gone_);
    if (gone_) return;
    const WalletArea& wallet = state_->wallet();
    if (spendGroup_) spendGroup_->setVisible(wallet.walletAvailable());
    const Confirm confirm = confirmFor(option_.dueCents, option_.plan.name, wallet.walletCents(), wallet.walletAvailable());
    confirm_->setLabel(confirm.label);
    confirm_->setEnabled(confirm.enabled);
}

QString UpgradeReviewSheet::titleText() const { return title_->text(); }
// isHidden() asks only about the group's own flag, so the row is also reported while the sheet
// around it is not on screen yet.
SpendRow* UpgradeReviewSheet::spendRow() const { return spendGroup_ && !spendGroup_->isHidden() ? spend_ : nullptr; }
QString UpgradeReviewSheet::bodyText() const { return body_->text(); }

QCoro::Task<std::optional<bool>> showUpgradeReview(QWidget* context, QString deviceId, UpgradeQuote quote,
                                                   UpgradeOption option) {
    if (!context) co_return std::nullopt;
    AppState* state = &AppScope::read(context);
    // Built before the wait: GCC 12 destroys a capturing lambda written inside co_await twice.
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        return new UpgradeReviewSheet(*state, deviceId, quote, option, scope);
    };
    const QVariant answer = co_await showAppSheet(context, build);
    // An invalid answer means the sheet closed without one. It is kept apart from false, though
    // showUpgrade() stops on both.
    if (!answer.isValid()) co_return std::nullopt;
    co_return answer.toBool();
}

// ---- UpgradedSheet

UpgradedSheet::UpgradedSheet(AppState& state, QString deviceId, Plan previousPlan, UpgradeOption option, QWidget* parent)
    : QWidget(parent), state_(&state), deviceId_(std::move(deviceId)), option_(std::move(option)) {
    auto* column = new QWidget;
    content_ = upgradeContent(column);
    auto* layout = static_cast<QVBoxLayout*>(content_->layout());

    const Plan& plan = option_.plan;
    const QList<Plan>& plans = state.catalogue().plans();
    // Starts at the last plan, which stands if the catalogue does not list the new one. The third
    // of four plans gives rank 2 of 4; an empty catalogue gives -1, which max() raises to 0.
    qsizetype rank = plans.size() - 1;
    for (qsizetype i = 0; i < plans.size(); ++i)
        if (plans[i].id == plan.id) rank = i;
    layout->addWidget(new UpgradeHero(ArtworkTier::forRank(int(std::max<qsizetype>(rank, 0)), int(plans.size())), content_));

    auto* eyebrow = new StyledText(QStringLiteral("UPGRADED"), [] { return AppText::monoXs().withColor(&AppColors::accent); },
                                   false, content_);
    eyebrow->setAlignment(Qt::AlignCenter);
    layout->addWidget(eyebrow);
    // Headline, body and status are created empty because they depend on the phone's current
    // record; refresh() fills them.
    headline_ = upgradeText(QString(), [] { return AppText::displaySm(); }, content_);
    headline_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(headline_);
    body_ = upgradeText(QString(), [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, content_);
    body_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(body_);

    auto* specs = new QHBoxLayout;
    specs->setSpacing(upgradeGap);
    const auto gb = [](int value) { return QString::number(value) + QStringLiteral(" GB"); };
    // Each jump takes the new value before the old one: going from 4 to 8 GB of RAM passes "8 GB",
    // then "4 GB". The previous plan is needed only here and is not stored.
    jumps_ << new SpecJump(QStringLiteral("vCPU"), QString::number(plan.vcpu), QString::number(previousPlan.vcpu), content_);
    jumps_ << new SpecJump(QStringLiteral("RAM"), gb(plan.ramGb), gb(previousPlan.ramGb), content_);
    jumps_ << new SpecJump(QStringLiteral("Storage"), gb(plan.storageGb), gb(previousPlan.storageGb), content_);
    for (SpecJump* jump : jumps_) specs->addWidget(jump, 1);
    layout->addLayout(specs);

    // Settled with the bill, so refresh() leaves this text alone. With a credit of 1200 cents, a
    // price of 3000 and 1800 due, it says that 12 came off and the upgrade cost 18 instead of 30.
    const QString credit = upgradeCentsText(option_.creditCents);
    const QString fact =
        option_.dueCents != 0
            ? QStringLiteral("%1 of the time you had already paid came off the price, so this cost %2 instead of %3.")
                  .arg(credit, upgradeCentsText(option_.dueCents), upgradeCentsText(option_.remainingPriceCents))
            : QStringLiteral("%1 of the time you had already paid covered all of it. Nothing was charged.").arg(credit);
    auto* factRow = new QWidget;
    auto* factLine = new QHBoxLayout(factRow);
    factLine->setContentsMargins(0, 0, 0, 0);
    factLine->setSpacing(10);
    factLine->addWidget(new AppIcon(AppIcons::sparkle, 16, &AppColors::accent, factRow), 0, Qt::AlignTop);
    fact_ = upgradeText(fact, [] { return AppText::bodySm(); }, factRow);
    factLine->addWidget(fact_, 1);
    AppCard::Options card;
    card.padding = QMargins(upgradeCardPadding, upgradeCardPadding - 4, upgradeCardPadding, upgradeCardPadding - 4);
    card.radius = 14;
    card.face = ColorRef(&AppColors::accentTint);
    layout->addWidget(new AppCard(factRow, card, content_));

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addStretch(1);
    dot_ = new StatusDot(&AppColors::accent, upgradeDotSize, true, dotPeriod, content_);
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    // The style is a callable that reads `back_` when it is evaluated, so the colour follows the
    // flag without being set anew.
    status_ = new StyledText(QString(), [this] {
        return AppText::labelStrong().withColor(back_ ? ColorRef(&AppColors::online) : ColorRef(&AppColors::accent));
    }, false, content_);
    statusRow->addWidget(status_, 0, Qt::AlignVCenter);
    statusRow->addStretch(1);
    layout->addLayout(statusRow);

    done_ = new PrimaryButton(QStringLiteral("Done"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    });

    fillPinnedSheet(this, column, done_, upgradeGap);
    // Its phone's name and status.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones, deviceId_)) refresh();
    });
    // Must come last, since refresh() touches the content, the texts, the dot and the button,
    // which all have to exist by then.
    refresh();
}

void UpgradedSheet::refresh() {
    if (!state_) return;
    const RozorOdive* phone = state_->phones().deviceOrNull(deviceId_);
    gone_ = phone == nullptr;
    content_->setVisible(!gone_);
    done_->setVisible(!gone_);
    if (gone_) return;
    // Either settled status ends the rebuild, so a phone that is switched off also counts as back.
    // Any other status shows it as rebuilding, even if it was back before. The flag is set ahead
    // of the texts and colours that depend on it.
    back_ = phone->status == DeviceStatus::online || phone->status == DeviceStatus::offline;
    headline_->setText(QStringLiteral("%1 is now a %2.").arg(phone->name, option_.plan.name));
    body_->setText(back_ ? QStringLiteral("Rebuilt and back online, with everything on it exactly where you left it.")
                         : QStringLiteral("It is being rebuilt with the new hardware now. Back online in a few minutes; "
                                          "nothing on it is lost."));
    dot_->setColor(back_ ? ColorRef(&AppColors::online) : ColorRef(&AppColors::accent));
    dot_->setPulse(!back_);
    status_->setText(back_ ? QStringLiteral("Back online") : QStringLiteral("Rebuilding…"));
    // The colour comes from the style callable and not from setText(), so a repaint is asked for
    // explicitly.
    status_->update();
}

QString UpgradedSheet::headlineText() const { return headline_->text(); }
QString UpgradedSheet::bodyText() const { return body_->text(); }
QString UpgradedSheet::factText() const { return fact_->text(); }
QString UpgradedSheet::statusText() const { return status_->text(); }

QCoro::Task<> showUpgraded(QWidget* context, QString deviceId, Plan previousPlan, UpgradeOption option) {
    if (!context) co_return;
    AppState* state = &AppScope::read(context);
    // Built ahead of the co_await for the same reason as in showUpgradeReview().
    const AppSheetRoute::Builder build = [=](QWidget* scope) {
        return new UpgradedSheet(*state, deviceId, previousPlan, option, scope);
    };
    // Finishes when the sheet closes, and so does upgradePhone(), which awaits it. The sheet gives
    // no answer to read.
    co_await showAppSheet(context, build);
}
