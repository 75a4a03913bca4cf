/*
 * Lists the bigger plans a phone can move to and hands the caller the one picked, together with
 * the quote that priced it. The widgets are built once in the constructor; after that, account
 * changes and the answer to the quote request both lead to refresh(), which decides from quote_,
 * error_ and the phone's record what is visible. Rows are remade through a keyed slot only when
 * something in their key differs. A tap closes the modal route with an UpgradeChoice, which
 * showUpgradeOptions() unpacks from the route's QVariant.
 */
#include "billing/upgrade_options_sheet.h"

#include "api/api_exception.h"
#include "billing/alert_line.h"
#include "billing/upgrade_parts.h"
#include "models/region.h"
#include "models/rozor_odive.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/catalogue_area.h"
#include "state/phones_area.h"
#include "state/screen_action.h"
#include "state/subscriptions_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/app_sheet.h"
#include "widgets/app_sheet_route.h"
#include "widgets/fit_scroll.h"
#include "widgets/keyed_slot.h"
#include "widgets/modal_close_button.h"
#include "widgets/modal_route.h"
#include "widgets/navigator.h"
#include "widgets/press_scale.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int optionsGap = 12;
constexpr int optionsCloseSpace = 36;   // where the sheet's own close button sits
constexpr qreal optionsSpinnerSize = 22;
constexpr int optionsSpinnerPadding = 18;

// Fmt::price() is given whole units, so 1999 cents go in as 19.99; dividing by 100.0 instead of
// 100 keeps the cents.
QString optionsCents(qint64 cents) { return Fmt::price(cents / 100.0); }

}  // namespace

// ---- UpgradeOptionRow

QString UpgradeOptionRow::valueFor(qint64 dueCents) {
    // Only exactly zero reads as nothing due; 1250 gives the price for 12.50 followed by " now".
    return dueCents == 0 ? QStringLiteral("Nothing now") : optionsCents(dueCents) + QStringLiteral(" now");
}

// An empty `outOfStockIn` means the plan is in stock. Otherwise `onTap` is dropped even when given
// and the value stays empty, so such a row has neither a price nor a tap. The choice is made here
// for the life of the row: a plan that changes stock needs a new row.
UpgradeOptionRow::UpgradeOptionRow(const UpgradeOption& option, const QString& outOfStockIn, std::function<void()> onTap,
                                   QWidget* parent)
    : QWidget(parent), planName_(option.plan.name), outOfStock_(!outOfStockIn.isEmpty()) {
    SettingsRow::Options options;
    options.label = planName_;
    if (outOfStock_) {
        status_ = outOfStockText(outOfStockIn);
        options.statusColor = ColorRef(&AppColors::warning);
        options.badge = new OutOfStockBadge;
    } else {
        status_ = option.plan.specLine();
        value_ = valueFor(option.dueCents);
        options.value = value_;
        if (onTap) {
            options.chevron = true;
            options.onTap = std::move(onTap);
        }
    }
    options.status = status_;
    row_ = new SettingsRow(options, this);
    press_ = row_->press();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row_);
    // The value is joined only when there is one, so an out-of-stock row's name doesn't end in a
    // stray comma.
    QStringList name{planName_, status_};
    if (!value_.isEmpty()) name << value_;
    setAccessibleName(name.join(QStringLiteral(", ")));
}

QString UpgradeOptionRow::outOfStockText(const QString& region) {
    return QStringLiteral("Out of stock in %1 right now").arg(region);
}

void UpgradeOptionRow::setOutOfStockIn(const QString& region) {
    // rebuildRows() calls this for every row, with an empty region for those in stock; their
    // status is the spec line and must not be overwritten.
    if (!outOfStock_) return;
    status_ = outOfStockText(region);
    row_->setStatus(status_);
    setAccessibleName(planName_ + QStringLiteral(", ") + status_);
}

// ---- UpgradeSheet

QString UpgradeSheet::notUpgradableText(const QString& phoneName, const QString& statusLabel) {
    // Both values go into a single arg() call, which replaces the markers in one pass: a phone
    // named "%2" stays as it is instead of being filled with the status.
    return QStringLiteral("%1 has to be online or off before it can be rebuilt. It is %2 right now; try again in a moment.")
        .arg(phoneName, statusLabel.toLower());
}

QString UpgradeSheet::noteFor(const UpgradeQuote& quote) {
    return QStringLiteral("Priced for the %1 left to %2, less %3 credit for the time already paid. The renewal date does not "
                          "move.")
        .arg(quote.remainingDaysLabel(), Fmt::dateLong(quote.renewsOn), optionsCents(quote.creditCents));
}

UpgradeSheet::UpgradeSheet(AppState& state, QString deviceId, QWidget* parent)
    : QWidget(parent), state_(&state), deviceId_(std::move(deviceId)) {
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(optionsGap);
    auto* top = new QHBoxLayout;
    top->addWidget(new StyledText(title, [] { return AppText::titleXs(); }, false, column), 1);
    // Either this row makes its own close button, or the space for the one drawn by the
    // surrounding sheet is kept free beside the title. The button closes the route without a
    // value, which showUpgradeOptions() reports as no choice.
    if (!AppSheet::drawsClose(parentWidget())) {
        top->addWidget(new ModalCloseButton(QStringLiteral("Close"), [this] {
            if (ModalRoute* route = ModalRoute::of(this)) route->close();
        }, column));
    } else {
        top->addSpacing(optionsCloseSpace);
    }
    columnLayout->addLayout(top);

    // Everything below the title row lives in this one widget, so showState() can blank the sheet
    // for a missing phone while title and closing remain.
    content_ = new QWidget;
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(optionsGap);
    layout->addWidget(new StyledText(intro, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true,
                                     content_));
    // The line is what gets shown or hidden; `errorText_` receives the text widget inside it,
    // which is filled later. The warning line works the same way.
    errorLine_ = alertLine({}, &AppColors::error, &errorText_, content_);
    layout->addWidget(errorLine_);
    spinnerBox_ = new QWidget(content_);
    auto* spinnerRow = new QHBoxLayout(spinnerBox_);
    spinnerRow->setContentsMargins(0, optionsSpinnerPadding, 0, optionsSpinnerPadding);
    spinner_ = new Spinner(optionsSpinnerSize, &AppColors::accent, std::nullopt, spinnerBox_);
    spinnerRow->addWidget(spinner_, 0, Qt::AlignCenter);
    layout->addWidget(spinnerBox_);
    warningLine_ = alertLine({}, &AppColors::warning, &warningText_, content_);
    layout->addWidget(warningLine_);
    rowsSlot_ = new KeyedSlot(content_);
    layout->addWidget(rowsSlot_);
    note_ = new StyledText({}, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true, content_);
    layout->addWidget(note_);
    empty_ = new StyledText(biggestText, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true,
                            content_);
    layout->addWidget(empty_);
    layout->addStretch(1);
    auto* scroll = new FitScroll(content_, column);
    columnLayout->addWidget(scroll, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), this));

    // Its phone's record and the stock of its region; the quote is this sheet's own read.
    connect(&state, &AppState::changedIn, this, [this](const StateChange& change) {
        if (change.touches(StatePart::session | StatePart::phones | StatePart::catalogue, deviceId_)) refresh();
    });
    // Shows the spinner, or blanks the content if the phone is missing, before any quote is asked
    // for. The guard ties the delayed load to life_, and state_ is checked again because it may
    // have ended in the meantime.
    refresh();
    afterNextFrame(this, life_.guard([this] {
        if (state_) load();
    }));
}

// isHidden() is about the widget's own flag, not its parents', so these texts can be read even
// while the sheet itself is not on screen.
QString UpgradeSheet::errorText() const { return errorLine_->isHidden() ? QString() : errorText_->text(); }
QString UpgradeSheet::warningText() const { return warningLine_->isHidden() ? QString() : warningText_->text(); }
QString UpgradeSheet::noteText() const { return note_->isHidden() ? QString() : note_->text(); }
QString UpgradeSheet::emptyText() const { return empty_->isHidden() ? QString() : empty_->text(); }

void UpgradeSheet::load() {
    // The request captures copies of the state pointer and the id instead of `this`, so it does
    // not read the sheet's members.
    quoteLoad_.start([state = state_, id = deviceId_] { return state->subscriptions().upgradeQuote(id); },
                     [this](UpgradeQuote quote) {
                         if (!Navigator::holds(this)) return;
                         // Setting the quote clears the error and a refusal does the reverse, so
                         // at most one of them is set; loading() relies on both being empty until
                         // then.
                         quote_ = std::move(quote);
                         error_.reset();
                         refresh();
                     },
                     [this](const ActionFailure& failure) {
                         // What is no refusal only reaches the log, and the sheet keeps waiting.
                         if (!failure.refusal || !Navigator::holds(this)) return;
                         quote_.reset();
                         error_ = failure.message;
                         refresh();
                     });
}

void UpgradeSheet::refresh() {
    showState();
}

void UpgradeSheet::showState() {
    if (!state_) return;
    const AppState& state = *state_;
    // Looked up afresh on each call and not stored, because the record belongs to the account
    // state, which may change between calls.
    const RozorOdive* phone = state.phones().deviceOrNull(deviceId_);
    gone_ = phone == nullptr;
    content_->setVisible(!gone_);
    // Must come before `phone` is used below. The quote is kept, so if the phone returns to the
    // account the list shows again without another read.
    if (gone_) return;

    errorLine_->setVisible(error_.has_value());
    if (error_) errorText_->setText(*error_);
    spinnerBox_->setVisible(loading());
    const bool loaded = quote_.has_value();
    // The warning does not replace the list: a quote that is not upgradable still shows its
    // options, only without taps, and with no options the warning stands above the biggest-plan
    // text.
    warningLine_->setVisible(loaded && !quote_->upgradable);
    if (loaded && !quote_->upgradable) warningText_->setText(notUpgradableText(phone->name, phone->status.label()));
    const bool listed = loaded && !quote_->options.isEmpty();
    rowsSlot_->setVisible(listed);
    note_->setVisible(listed);
    empty_->setVisible(loaded && quote_->options.isEmpty());
    if (!listed) return;

    note_->setText(noteFor(*quote_));
    const Region region = state.catalogue().regionByCode(phone->region.code);
    // Runs parallel to the options, one entry each in the same order: the region's name when it
    // does not sell the plan, else an empty string. A region that is not available marks nothing
    // as out of stock.
    QStringList outOfStock;
    for (const UpgradeOption& option : quote_->options)
        outOfStock << (region.available && !region.sells(option.plan) ? region.name : QString());
    rebuildRows(quote_->options, outOfStock, quote_->upgradable);
}

void UpgradeSheet::rebuildRows(const QList<UpgradeOption>& options, const QStringList& outOfStock, bool upgradable) {
    // Holds what decides a row's shape. Two plans with ids a and b, the second out of stock, give
    // "tap|a:in|b:out". Amounts and region names are left out: the quote is read once, and names
    // are updated in place below.
    QString key = upgradable ? QStringLiteral("tap") : QStringLiteral("view");
    for (qsizetype i = 0; i < options.size(); ++i)
        key += QLatin1Char('|') + options[i].plan.id + (outOfStock[i].isEmpty() ? QStringLiteral(":in") : QStringLiteral(":out"));
    // The builder captures by reference and refills rows_, so it has to run inside place(). With
    // an unchanged key rows_ keeps pointing at the rows already shown.
    rowsSlot_->place(key, [&] {
        rows_.clear();
        QList<QWidget*> made;
        for (qsizetype i = 0; i < options.size(); ++i) {
            // A copy for each row, since the tap may come long after this call and must not refer
            // into the list passed in.
            const UpgradeOption option = options[i];
            std::function<void()> tap;
            if (upgradable) tap = [this, option] { pick(option); };
            auto* row = new UpgradeOptionRow(option, outOfStock[i], std::move(tap));
            rows_ << row;
            made << row;
        }
        return new SettingsGroup(made);
    });
    // Covers a phone whose region changed while the same plans stayed out of stock: the key is
    // equal, yet the rows must name the new region.
    for (qsizetype i = 0; i < rows_.size(); ++i) rows_[i]->setOutOfStockIn(outOfStock[i]);
}

void UpgradeSheet::pick(const UpgradeOption& option) {
    // A tap counts only while there is a quote to price it and the phone is still on the account.
    if (!quote_ || gone_) return;
    if (ModalRoute* route = ModalRoute::of(this)) route->close(QVariant::fromValue(UpgradeChoice{*quote_, option}));
}

// `deviceId` is taken by value so that it lives in the coroutine's frame while the sheet is open;
// the builder below refers to it there.
QCoro::Task<std::optional<UpgradeChoice>> showUpgradeOptions(QWidget* context, QString deviceId) {
    if (!context) co_return std::nullopt;
    AppState* state = &AppScope::read(context);
    const QVariant chosen =
        co_await showAppSheet(context, [&](QWidget* scope) { return new UpgradeSheet(*state, deviceId, scope); });
    // Closing without a pick leaves a QVariant of another type. Checking the type first keeps a
    // dismissal from turning into a default-made UpgradeChoice.
    if (chosen.metaType() != QMetaType::fromType<UpgradeChoice>()) co_return std::nullopt;
    co_return chosen.value<UpgradeChoice>();
}
