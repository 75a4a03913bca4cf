/*
 * Keeps one order's plan, term, region, version, quantity, names and coupon quote as fields, and
 * draws the form from them and the app state. A change to the plan, term, region, version,
 * quantity or name first tells the Purchase that the order changed and then calls refresh(), which
 * rewrites the widgets from the fields. Pressing the button runs create(), which hands a snapshot
 * to Purchase::submit. The result returns through checkoutSettled to created(), which ends the
 * busy state. Widgets are built once, except the coupon box, which exists only while one phone is
 * ordered.
 */
#include "billing/checkout_sheet.h"

#include "api/api_exception.h"
#include "billing/alert_line.h"
#include "billing/checkout_parts.h"
#include "billing/coupon_box.h"
#include "billing/order_line.h"
#include "billing/order_parts.h"
#include "billing/purchase.h"
#include "billing/wallet_payment.h"
#include "signin/verify_email_banner.h"
#include "state/accounts_area.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_card.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/app_text_field.h"
#include "widgets/fit_scroll.h"
#include "widgets/haptics.h"
#include "widgets/hairline.h"
#include "widgets/modal_close_button.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/primary_button.h"
#include "widgets/section_label.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int checkoutGap = 10;
constexpr int checkoutPadding = 16;

// Amounts stay whole cents until they are shown; 1999 goes to the formatter as 19.99.
QString checkoutCents(qint64 cents) { return Fmt::price(cents / 100.0); }

// Capitalises the first letter of each word as it is typed; text pasted or edited elsewhere
// stays as it is.
QString capitaliseTypedWord(const QString& before, const QString& after) {
    // Typing is recognised as growth by exactly one character, so deletions and longer pastes pass
    // through untouched. From "my " to "my p" the first difference is at 3 and the character
    // before it is a space, giving "my P"; from "my" to "myp" it follows a "y" and stays.
    if (after.size() != before.size() + 1) return after;
    // When the new character is at the end, the loop stops at before.size(), which is still a
    // valid index because `after` is one longer.
    qsizetype at = 0;
    while (at < before.size() && before.at(at) == after.at(at)) ++at;
    if (at > 0 && !after.at(at - 1).isSpace()) return after;
    QString out = after;
    out[at] = out.at(at).toUpper();
    return out;
}

const QString checkoutArea = QStringLiteral("billing[checkout]");

// Hands how the purchase ended to `ended` on every path, so busy ends; a failure other than a
// service refusal then still reaches the log through detach.
QCoro::Task<> checkoutSettled(QCoro::Task<PurchaseEnd> submitted, std::function<void(std::optional<PurchaseEnd>)> ended) {
    // Stays empty when the purchase throws, which is how created() tells a failure from an ending.
    std::optional<PurchaseEnd> end;
    std::exception_ptr fault;
    try {
        end = co_await std::move(submitted);
    } catch (...) {
        // The exception is held back rather than left to escape, because `ended` has to run first;
        // otherwise the sheet would stay busy with its button disabled.
        fault = std::current_exception();
    }
    ended(end);
    if (fault) std::rethrow_exception(fault);
}

// Drops service refusals of a background load, so the form goes on with the data it has. Other
// exceptions still pass through to detach.
QCoro::Task<> checkoutQuietly(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const ApiException&) {
    }
}

}  // namespace

CheckoutSheet::CheckoutSheet(AppState& state, const Plan& plan, BillingTerm term, const Region& region,
                             const QString& androidVersion, bool embedded, std::function<void()> onRegionSoldOut, QWidget* parent)
    : QWidget(parent),
      state_(&state),
      plan_(plan),
      generation_(state.catalogue().generation()),
      term_(term),
      region_(region),
      version_(androidVersion),
      embedded_(embedded),
      onRegionSoldOut_(std::move(onRegionSoldOut)),
      purchase_(new Purchase(this)),
      live_(region) {
    // Must come before build(), which uses the name as the field's hint; names() also compares the
    // typed text with it.
    defaultName_ = defaultDeviceName(state, plan_);
    build(embedded);
    nameField_->setText(defaultName_);
    // The region's stock, the names the phones leave free, the balance and the e-mail check.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        // Other parts of the state do not feed this form, so their changes cause no redraw.
        if (change.touches(StatePart::session | StatePart::catalogue | StatePart::phones | StatePart::wallet | StatePart::accounts))
            refresh();
    });
    // Fills the widgets that build() left blank, from whatever the state already holds, before the
    // loads are started.
    refresh();
    startLoads(state);
}

CheckoutSheet::~CheckoutSheet() = default;

// Creates the widgets once and leaves the changing values to refresh(). The order's details go
// into `content` and the wallet and button into `footer`, so that the sheet can scroll the first
// and keep the second in place.
void CheckoutSheet::build(bool embedded) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(checkoutGap);

    banner_ = new VerifyEmailBanner(QStringLiteral("buy"), content);
    layout->addWidget(banner_);

    order_ = new OrderHeader([] { return AppText::titleXs(); }, content);
    layout->addWidget(order_);

    layout->addWidget(new SectionLabel(QStringLiteral("Quantity"), nullptr, {}, content));
    stepper_ = new Stepper(quantity_, 1, maxQuantity, [this](int q) { setQuantity(q); }, content);
    layout->addWidget(stepper_);

    layout->addWidget(new SectionLabel(QStringLiteral("Device name"), nullptr, {}, content));
    AppTextField::Options options;
    options.label = QStringLiteral("Device name");
    options.hint = defaultName_;
    // The name is part of the order, so an edit counts as an order change just like a new
    // quantity.
    options.onChanged = [this](const QString&) {
        orderChanged();
        refresh();
    };
    options.inputFormatters << capitaliseTypedWord;
    nameField_ = new AppTextField(options, content);
    layout->addWidget(nameField_);
    names_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true, content);
    names_->setMaximumLines(2);
    layout->addWidget(names_);

    layout->addWidget(new Hairline(0, 0, content));
    amount_ = new OrderLine(QStringLiteral("Amount"), {}, std::nullopt, content);
    layout->addWidget(amount_);
    coupon_ = new OrderLine({}, {}, ColorRef(&AppColors::online), content);
    layout->addWidget(coupon_);
    lifetime_ = new LifetimeCouponNote({}, content);
    layout->addWidget(lifetime_);
    layout->addWidget(new Hairline(0, 0, content));
    auto* dueRow = new QHBoxLayout;
    dueRow->addWidget(new StyledText(QStringLiteral("Due:"), [] { return AppText::labelStrong(); }, false, content), 1);
    due_ = new StyledText({}, [] {
        AppTextStyle style = AppText::dataL();
        style.tabular = true;
        return style;
    }, false, content);
    due_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dueRow->addWidget(due_);
    layout->addLayout(dueRow);

    // The coupon box comes and goes with the quantity; this slot holds its place in the column.
    couponSlot_ = new QWidget(content);
    couponLayout_ = new QVBoxLayout(couponSlot_);
    couponLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(couponSlot_);

    // Two handles to one alert: warning_ is the row that is shown or hidden, warningText_ the text
    // inside it.
    warning_ = alertLine({}, &AppColors::warning, &warningText_, content);
    layout->addWidget(warning_);
    renewal_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, content);
    layout->addWidget(renewal_);
    singleDay_ = new StyledText(QStringLiteral("A single-day rental keeps no data once the day ends."),
                                [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true, content);
    layout->addWidget(singleDay_);

    auto* footer = new QWidget;
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(checkoutGap);
    wallet_ = new WalletPayment(std::nullopt, 0, 0, footer);
    footerLayout->addWidget(wallet_);
    create_ = new PrimaryButton({}, [this] { create(); }, footer);
    create_->setFullWidth(true);
    footerLayout->addWidget(create_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The wide store's panel is a plain card without a close button or a scroll area of its own.
    if (embedded) {
        auto* column = new QWidget;
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(checkoutGap);
        columnLayout->addWidget(new StyledText(QStringLiteral("Order summary"), [] { return AppText::headingSm(); }, false, column));
        columnLayout->addWidget(content);
        columnLayout->addWidget(footer);
        outer->addWidget(new AppCard(column, {.padding = QMargins(checkoutPadding, checkoutPadding, checkoutPadding, checkoutPadding),
                                              .face = ColorRef(&AppColors::surface1)},
                                     this));
        return;
    }
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(checkoutGap);
    auto* top = new QHBoxLayout;
    top->addWidget(new StyledText(QStringLiteral("Confirm order"), [] { return AppText::titleXs(); }, false, column), 1);
    if (!AppSheet::drawsClose(parentWidget())) {
        top->addWidget(new ModalCloseButton(QStringLiteral("Close"), [this] {
            // The route is looked up on the press rather than while the sheet is still being
            // constructed.
            if (ModalRoute* route = ModalRoute::of(this)) route->close();
        }, column));
    } else {
        top->addSpacing(36);   // the sheet's own close button sits there
    }
    columnLayout->addLayout(top);
    // The stretch gives the spare height to the scrolling details, so the wallet and the button
    // stay below them.
    columnLayout->addWidget(new FitScroll(content, column), 1);
    columnLayout->addWidget(footer);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));
}

// The chosen version holds while the plan offers it, else the plan's first one is taken. With "13"
// and "14" on offer, a chosen "12" becomes "13"; a plan that lists none leaves "12".
QString CheckoutSheet::androidVersion() const {
    if (plan_.androidVersions.contains(version_)) return version_;
    return plan_.androidVersions.value(0, version_);
}

// A quote's total is used as it stands, without multiplying by the quantity, which relies on
// setQuantity() dropping the quote above one phone. Without a quote, three phones at 1999 cents
// come to 5997.
qint64 CheckoutSheet::dueCents() const {
    if (quote_) return quote_->totalCents();
    return quantity_ * term_.priceCentsIn(plan_);
}

// A typed name is used as it is for one phone and numbered for several: "Work" for three gives
// "Work 1", "Work 2", "Work 3". An empty field or the untouched default instead asks for default
// names against the account's present phones.
QStringList CheckoutSheet::names() const {
    const QString typed = nameField_->text().trimmed();
    if (!typed.isEmpty() && typed != defaultName_) {
        if (quantity_ == 1) return {typed};
        QStringList out;
        for (int i = 1; i <= quantity_; ++i) out << typed + QLatin1Char(' ') + QString::number(i);
        return out;
    }
    if (!state_) return {};
    return defaultDeviceNames(*state_, plan_, quantity_);
}

void CheckoutSheet::setQuantity(int quantity) {
    // Ignoring the present value also means that refresh() writing the quantity back to the
    // stepper cannot start another round.
    if (quantity < 1 || quantity > maxQuantity || quantity == quantity_) return;
    Haptics::impact(HapticImpact::selection);
    quantity_ = quantity;
    // A quote covers one phone only. Going back to one phone starts without a coupon.
    if (quantity_ > 1) quote_.reset();
    orderChanged();
    refresh();
}

void CheckoutSheet::setOrder(const Plan& plan, BillingTerm term, const Region& region, const QString& androidVersion) {
    // With the app state gone, the known generation stands in, so only the selection itself is
    // compared.
    const quint64 generation = state_ ? state_->catalogue().generation() : generation_;
    // An unchanged selection must leave here, or each repeat by the store would drop the
    // customer's coupon. The region is compared by its code alone; its stock is read again in
    // refresh().
    if (plan == plan_ && generation == generation_ && term == term_ && region.code == region_.code && androidVersion == version_)
        return;
    // Both comparisons need the old fields, so they have to come before the assignments below.
    const bool otherPlan = plan.id != plan_.id;
    // A reloaded catalogue's plan is another plan to the coupon box as well: a check of the
    // old one must not bring back the quote dropped below.
    const bool otherCheck = !(plan == plan_) || generation != generation_ || term != term_;
    plan_ = plan;
    generation_ = generation;
    term_ = term;
    region_ = region;
    version_ = androidVersion;
    quote_.reset();
    orderChanged();
    // A new region or Android version alone does not make the box forget, though the quote is
    // dropped for those too.
    if (otherCheck && couponBox_) couponBox_->forget();
    if (otherPlan && state_) {
        const QString fresh = defaultDeviceName(*state_, plan_);
        const QString typed = nameField_->text().trimmed();
        // Decided against the old default, before it is replaced: an empty field or the old
        // default moves on to the new plan's name, while a typed "Work" stays.
        const bool followDefault = typed.isEmpty() || typed == defaultName_;
        defaultName_ = fresh;
        nameField_->setHint(fresh);
        if (followDefault) nameField_->setText(fresh);
    }
    refresh();
}

void CheckoutSheet::orderChanged() { purchase_->orderChanged(); }

// The coupon box reports here, with none to clear the quote. The refresh passes the stored quote
// back to the box and leaves the quantity alone, so the box is not deleted inside its own
// callback.
void CheckoutSheet::storeQuote(std::optional<ApiCouponPreview> quote) {
    quote_ = std::move(quote);
    refresh();
}

// isHidden() tells whether the line itself was hidden. isVisible() would also be false while a
// parent is not yet on screen, and the text would be lost.
QString CheckoutSheet::namesLine() const { return names_->isHidden() ? QString() : names_->text(); }
QString CheckoutSheet::dueText() const { return due_->text(); }
QString CheckoutSheet::warningText() const { return warning_->isHidden() ? QString() : warningText_->text(); }
QString CheckoutSheet::renewalText() const { return renewal_->text(); }
QString CheckoutSheet::singleDayText() const { return singleDay_->isHidden() ? QString() : singleDay_->text(); }
QString CheckoutSheet::title() const { return order_->title()->text(); }

// Derives the whole display again from the fields and the app state, so it can be called at any
// time after build() and repeated without harm. live_ is set first because the header, the warning
// and the button depend on it.
void CheckoutSheet::refresh() {
    if (!state_) return;
    const AppState& state = *state_;
    // The region as chosen remains the fallback when the catalogue does not list its code.
    live_ = region_;
    for (const Region& region : state.catalogue().regions())
        if (region.code == region_.code) live_ = region;

    order_->set(plan_.name + QStringLiteral(" · ") + term_.label(), live_.name, androidVersion(), plan_, term_);

    stepper_->setValue(quantity_);
    const QStringList planned = names();
    names_->setText(planned.join(QStringLiteral(", ")));
    names_->setVisible(quantity_ > 1);

    const qint64 unit = term_.priceCentsIn(plan_);
    const qint64 subtotal = quantity_ * unit;
    amount_->setLabel(quantity_ == 1 ? QStringLiteral("Amount")
                                     : QStringLiteral("Amount · %1 × %2").arg(quantity_).arg(checkoutCents(unit)));
    amount_->setValue(checkoutCents(subtotal));
    coupon_->setVisible(quote_.has_value());
    lifetime_->setVisible(quote_ && quote_->isLifetime());
    if (quote_) {
        coupon_->setLabel(QStringLiteral("Coupon ") + quote_->code());
        coupon_->setValue(QStringLiteral("−") + checkoutCents(quote_->discountCents()));
        lifetime_->setCode(quote_->code());
    }
    const qint64 due = dueCents();
    due_->setText(checkoutCents(due));

    // The box is made on the first refresh with one phone and deleted above that. The pointer is
    // cleared at once because couponBox() promises null there and the lines below test it.
    if (quantity_ == 1 && !couponBox_) {
        couponBox_ = new CouponBox(*state_, plan_, term_, quote_, [this](std::optional<ApiCouponPreview> quote) {
            storeQuote(std::move(quote));
        }, couponSlot_);
        couponLayout_->addWidget(couponBox_);
    } else if (quantity_ > 1 && couponBox_) {
        delete couponBox_;
        couponBox_ = nullptr;
    }
    if (couponBox_) couponBox_->setOrder(plan_, term_, quote_);
    couponSlot_->setVisible(couponBox_ != nullptr);

    const bool sells = live_.sells(plan_);
    if (!sells) {
        QString reason;
        // An available region lacks stock for this plan; an unavailable one gives its own message,
        // or the general text when it has none.
        if (live_.available) reason = live_.outOfStockText(plan_);
        else reason = live_.unavailableMessage.value_or(QStringLiteral("No servers available right now"));
        // Both values go into one arg() call, so a percent sign followed by a digit in the
        // region's name is not taken for a placeholder.
        warningText_->setText(QStringLiteral("%1: %2. Go back and choose another server.").arg(live_.name, reason));
    }
    warning_->setVisible(!sells);
    renewal_->setText(renewalLine(quote_, plan_, term_));
    singleDay_->setVisible(term_.days() <= 1);

    const bool walletOn = state.wallet().walletAvailable();
    const std::optional<qint64> balance = state.wallet().walletCents();
    // An unknown or negative balance counts as nothing. With 5997 due, a balance of 4000 leaves
    // 1997 short, and one of -500 leaves the full 5997.
    const qint64 shortfall = due - std::max<qint64>(balance.value_or(0), 0);
    // Only a known balance can be short, so the button is not held back while the balance is still
    // loading or when there is no wallet.
    const bool isShort = walletOn && balance && shortfall > 0;
    wallet_->setVisible(walletOn);
    wallet_->set(balance, due, isShort ? shortfall : 0);

    create_->setLabel(quantity_ == 1 ? QStringLiteral("Create Cloud Phone") : QStringLiteral("Create %1 Cloud Phones").arg(quantity_));
    create_->setEnabled(!busy_ && sells && state.accounts().emailVerified() && !isShort);
}

// Reached from the button and from the purchase's retry, so it does not rely on the button's
// state. The first refresh brings live_ up to date for the stock check; busy_ is set before the
// second so that the button is disabled before the purchase starts.
void CheckoutSheet::create() {
    if (busy_ || !state_) return;
    refresh();
    if (!live_.sells(plan_)) return;
    busy_ = true;
    refresh();
    runCreate();
}

// Copies the order as it stands, with the resolved Android version and the live region, so later
// edits to the form do not alter what was submitted.
void CheckoutSheet::runCreate() {
    PurchaseOrder order;
    order.androidVersion = androidVersion();
    order.coupon = quote_;
    order.names = names();
    order.plan = plan_;
    order.region = live_;
    order.term = term_;
    order.inSheet = !embedded_;
    order.landing = landing_;
    // A retry goes through create() again and so builds a new order from the form's fields at that
    // moment. The guard ties the callback to this sheet's lifetime.
    order.retry = life_.guard([this] {
        if (Navigator::holds(this)) create();
    });
    detach(checkoutSettled(purchase_->submit(this, std::move(order), *state_),
                           life_.guard([this](std::optional<PurchaseEnd> end) { created(end); })),
           checkoutArea);
}

void CheckoutSheet::created(std::optional<PurchaseEnd> end) {
    // Cleared before the check below, so busy ends even when the navigator no longer holds the
    // sheet.
    busy_ = false;
    if (!Navigator::holds(this)) return;
    refresh();
    // An empty result equals no ending, so a failed purchase leaves the form open for another try.
    // When the region sold out, the panel tells the store, while the sheet closes to show the
    // store beneath it.
    if (end == PurchaseEnd::regionSoldOut) {
        if (embedded_) {
            if (onRegionSoldOut_) onRegionSoldOut_();
        } else if (ModalRoute* route = ModalRoute::of(this)) {
            route->close();
        }
    }
}

void CheckoutSheet::startLoads(AppState& current) {
    // The callback for the next frame may run after the app state is gone, so it holds a guarded
    // pointer and tests it.
    const QPointer<AppState> state(&current);
    detach(state->catalogue().ensureCatalogue(), checkoutArea);
    detach(checkoutQuietly(state->catalogue().refreshRegions()), checkoutArea);
    afterNextFrame(this, life_.guard([this, state] {
        if (!state || !Navigator::holds(this)) return;
        detach(checkoutQuietly(state->wallet().loadWallet()), checkoutArea);
    }));
}

// Takes its values by copy because the coroutine is suspended while the sheet is open, when a
// caller's references could already be dead. The copies live in the coroutine's frame, which is
// why the builder can capture them by reference.
QCoro::Task<> showCheckoutSheet(QWidget* context, QString androidVersion, Plan plan, Region region, BillingTerm term) {
    if (!context) co_return;
    AppState* state = &AppScope::read(context);
    QPointer<QWidget> opener(context);
    co_await showAppSheet(context, [&](QWidget* scope) {
        // No sold-out callback is given, since a sheet that is not embedded closes its route
        // instead.
        auto* sheet = new CheckoutSheet(*state, plan, term, region, androidVersion, false, {}, scope);
        sheet->setLanding(opener);
        return sheet;
    });
}
