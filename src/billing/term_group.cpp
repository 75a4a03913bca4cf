#include "billing/term_group.h"

#include "billing/subscription_refund.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/subscriptions_area.h"
#include "theme/app_icons.h"
#include "theme/density.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/after_frame.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"

#include <QVBoxLayout>

namespace {

const QString termGroupArea = QStringLiteral("billing[refund]");

QCoro::Task<std::optional<RefundQuote>> quoteOrNone(AppState& state, QString deviceId) {
    try {
        co_return co_await state.subscriptions().refundQuote(std::move(deviceId));
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace

TermGroup::TermGroup(QString deviceId, bool offersRefund, const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), offersRefund_(offersRefund), rows_(rows) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new SettingsGroup(rows_);
    layout->addWidget(group_);
    if (offersRefund_)
        AppScope::onFirstShow(this, [this] { afterNextFrame(this, life_.guard([this] { loadQuote(); })); });
}

bool TermGroup::offersUnused(const RefundQuote& quote) {
    return quote.refundable && quote.hasUnused() && quote.unusedRefundCents() > 0;
}

QString TermGroup::unusedStatus(const RefundQuote& quote) {
    return QStringLiteral("%1 from terms not yet started can come back to your balance")
        .arg(Fmt::price(quote.unusedRefundCents() / 100.0));
}

// A quote that cannot be read only leaves the row out.
void TermGroup::loadQuote() {
    AppState& state = AppScope::read(this);
    if (!state.phones().deviceOrNull(deviceId_)) return;
    life_.start(quoteOrNone(state, deviceId_), termGroupArea, [this](std::optional<RefundQuote> quote) {
        quoteReadEnded_ = true;
        if (!quote) return;
        quote_ = std::move(quote);
        if (offersUnused(*quote_)) showUnused();
    });
}

void TermGroup::showUnused() {
    if (unusedRow_) return;
    SettingsRow::Options options;
    options.label = unusedLabel;
    options.icon = &AppIcons::wallet;
    options.status = unusedStatus(*quote_);
    options.chevron = true;
    options.onTap = life_.guard([this] { detach(showSubscriptionRefund(this, deviceId_), termGroupArea); });
    unusedRow_ = new SettingsRow(options);
    unusedRow_->setMinimumHeight(Density::rowTall);
    rebuildGroup();
}

void TermGroup::setRows(const QList<QWidget*>& rows) {
    rows_ = rows;
    rebuildGroup();
}

// The group's rows and dividers are set when it is made: the rows move to a new one, and the
// old group goes later with the rows left in it, one of which may be the row being pressed.
void TermGroup::rebuildGroup() {
    QList<QWidget*> rows = rows_;
    if (unusedRow_) rows << unusedRow_;
    auto* group = new SettingsGroup(rows);
    delete layout()->replaceWidget(group_, group);
    group->show();   // at once, not on the layout's queued show
    group_->hide();
    group_->deleteLater();
    group_ = group;
}
