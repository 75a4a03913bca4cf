/*
 * Shows one of three faces: a link, a code entry card or an applied-coupon card, picked by
 * refresh() from quote_ and open_. A submitted code goes through apply() to the wallet, and its
 * answer comes back either as error text or as a quote passed to onChange_. The box does not store
 * that quote itself: quote_ changes when the owner calls setOrder(), so the applied card appears,
 * and goes away again, through the owner. checkNumber_ ties an answer to its check; editing the
 * field or changing the order raises it, which makes a late answer count for nothing.
 */
#include "billing/coupon_box.h"

#include "api/api_exception.h"
#include "state/app_state.h"
#include "state/wallet_area.h"
#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_card.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/secondary_button.h"
#include "widgets/section_label.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int couponGap = 8;
constexpr int couponCardPadding = 12;
constexpr qreal couponCardRadius = 14;

AppCard* couponCard(QWidget* body, QWidget* parent) {
    AppCard::Options options;
    options.padding = QMargins(couponCardPadding, couponCardPadding, couponCardPadding, couponCardPadding);
    options.radius = couponCardRadius;
    options.face = ColorRef(&AppColors::surface2);
    options.border = ColorRef(&AppColors::border);
    return new AppCard(body, options, parent);
}

// Turns the exception into words by the first test that matches; a failure that fits none of them
// shows its own message.
QString couponRefusal(const ApiException& error) {
    if (error.isRouteMissing()) return QStringLiteral("Coupons aren't available on this server yet.");
    if (error.isCouponInvalid()) return QStringLiteral("That code isn't valid.");
    if (error.isCouponExpired()) return QStringLiteral("That code has expired.");
    if (error.isCouponUsed()) return QStringLiteral("That code has already been used.");
    if (error.isCouponNotApplicable()) return QStringLiteral("That code doesn't apply to this plan or term.");
    return error.message();
}

// The code's preview, or the words for the service's refusal of it.
struct CouponCheck {
    std::optional<ApiCouponPreview> quote;
    std::optional<QString> refusal;
};

// The code, plan and term are taken by value so that the coroutine's frame keeps them across the
// await, while the box may move on to another order. The state is a reference and has to live
// until the answer is in. An ApiException ends here as a refusal; any other exception leaves
// through the task.
QCoro::Task<CouponCheck> couponChecked(AppState& state, QString code, Plan plan, BillingTerm term) {
    CouponCheck checked;
    try {
        checked.quote = co_await state.wallet().previewCoupon(code, plan, term);
    } catch (const ApiException& error) {
        checked.refusal = couponRefusal(error);
    }
    co_return checked;
}

}  // namespace

CouponBox::CouponBox(AppState& state, const Plan& plan, BillingTerm term, std::optional<ApiCouponPreview> quote,
                     Change onChange, QWidget* parent)
    : QWidget(parent), state_(&state), plan_(plan), term_(term), quote_(std::move(quote)), onChange_(std::move(onChange)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(couponGap);

    opener_ = new AppTextButton(QStringLiteral("Have a coupon code?"), [this] {
        // Nothing in the class sets this back to false. After a coupon entered here is removed,
        // the entry card returns rather than the link.
        open_ = true;
        refresh();
    }, this);
    layout->addWidget(opener_, 0, Qt::AlignLeft);

    auto* entryBody = new QWidget;
    auto* entryLayout = new QVBoxLayout(entryBody);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    entryLayout->setSpacing(couponGap);
    entryLayout->addWidget(new SectionLabel(QStringLiteral("Coupon code"), nullptr, {}, entryBody));
    auto* row = new QHBoxLayout;
    row->setSpacing(couponGap);
    AppTextField::Options options;
    options.hint = QStringLiteral("e.g. WELCOME20");
    options.label = QStringLiteral("Coupon code");
    options.autofocus = true;
    options.onChanged = [this](const QString&) { edited(); };
    options.onSubmitted = [this](const QString&) { apply(); };
    // Rewrites the whole text after an edit, so typing "welcome20" gives "WELCOME20", and that is
    // what apply() sends.
    options.inputFormatters << [](const QString&, const QString& after) { return after.toUpper(); };
    field_ = new AppTextField(options, entryBody);
    row->addWidget(field_, 1);
    apply_ = new SecondaryButton(QStringLiteral("Apply"), [this] { apply(); }, entryBody);
    row->addWidget(apply_, 0, Qt::AlignTop);
    entryLayout->addLayout(row);
    entry_ = couponCard(entryBody, this);
    layout->addWidget(entry_);

    auto* appliedBody = new QWidget;
    auto* appliedRow = new QHBoxLayout(appliedBody);
    appliedRow->setContentsMargins(0, 0, 0, 0);
    appliedRow->setSpacing(couponGap);
    appliedRow->addWidget(new AppIcon(AppIcons::check, 16, &AppColors::online, appliedBody), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    appliedText_ = new StyledText({}, [] { return AppText::labelStrong(); }, true, appliedBody);
    texts->addWidget(appliedText_);
    description_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true, appliedBody);
    texts->addWidget(description_);
    appliedRow->addLayout(texts, 1);
    remove_ = new AppTextButton(QStringLiteral("Remove"), [this] {
        // The applied card stays up at this point: quote_ is still set, and the card hides once
        // the owner answers with setOrder() and no quote.
        field_->setText({});
        if (onChange_) onChange_(std::nullopt);
    }, appliedBody);
    appliedRow->addWidget(remove_, 0, Qt::AlignTop);
    applied_ = couponCard(appliedBody, this);
    layout->addWidget(applied_);
    // Has to come last, since refresh() touches widgets from all three faces.
    refresh();
}

void CouponBox::setOrder(const Plan& plan, BillingTerm term, std::optional<ApiCouponPreview> quote) {
    // Compared before the members are overwritten. The new quote is stored before forget() because
    // that call already refreshes the box; the refresh after it serves the case where only the
    // quote changed.
    const bool changed = !(plan == plan_) || term != term_;
    plan_ = plan;
    term_ = term;
    quote_ = std::move(quote);
    if (changed) forget();
    refresh();
}

QString CouponBox::code() const { return field_->text(); }
// isHidden() looks at the card's own flag, so the text is returned even while a parent of the box
// is not on screen.
QString CouponBox::appliedText() const { return applied_->isHidden() ? QString() : appliedText_->text(); }
QString CouponBox::descriptionText() const { return description_->isHidden() ? QString() : description_->text(); }

void CouponBox::refresh() {
    opener_->setVisible(!quote_ && !open_);
    entry_->setVisible(!quote_ && open_);
    applied_->setVisible(quote_.has_value());
    if (quote_) {
        appliedText_->setText(QStringLiteral("Coupon %1 applied").arg(quote_->code()));
        description_->setText(quote_->description());
        description_->setVisible(!quote_->description().isEmpty());
        applied_->setAccessibleName(appliedText_->text());
    }
    apply_->setLabel(checking_ ? QStringLiteral("…") : QStringLiteral("Apply"));
    apply_->setEnabled(!checking_);
    field_->setError(error_);
}

void CouponBox::edited() {
    // Plain typing stops here. With an error shown, the edit clears it; with a check running, the
    // answer would be about the old text, so the check is dropped.
    if (!error_ && !checking_) return;
    error_.reset();
    forget();
    refresh();
}

void CouponBox::forget() {
    // The callback in apply() compares its own number with this one. A check started as 3 finds 4
    // here and returns before touching anything, which is why checking_ has to be cleared in this
    // method and not there.
    ++checkNumber_;
    checking_ = false;
    refresh();
}

void CouponBox::apply() {
    const QString code = field_->text().trimmed();
    // A code of spaces alone counts as empty, as the text was trimmed first.
    if (code.isEmpty()) {
        error_ = QStringLiteral("Enter a code.");
        refresh();
        return;
    }
    // The button is disabled during a check, but submitting from the field still arrives here and
    // must not start a second one.
    if (checking_) return;
    const quint64 number = ++checkNumber_;
    checking_ = true;
    error_.reset();
    refresh();
    if (!state_) return;
    life_.start(couponChecked(*state_, code, plan_, term_), QStringLiteral("billing[coupon]"), [this, number](CouponCheck checked) {
        if (number != checkNumber_) return;
        checking_ = false;
        if (checked.refusal) {
            // The refused code stays in the field to be corrected; the next edit removes the
            // error.
            error_ = checked.refusal;
            refresh();
            return;
        }
        field_->clearFocus();
        if (field_->editor()) field_->editor()->clearFocus();
        refresh();
        // checking_ and error_ are both clear by now, so if emptying the field runs edited(), it
        // returns at once.
        field_->setText({});
        // Called last, when the box has settled, because the owner may call setOrder() from inside
        // it.
        if (onChange_) onChange_(checked.quote);
    });
}

