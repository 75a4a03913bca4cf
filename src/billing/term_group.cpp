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

#include <QPointer>
#include <QVBoxLayout>

TermGroup::TermGroup(QString deviceId, bool offersRefund, const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent), deviceId_(std::move(deviceId)), offersRefund_(offersRefund), rows_(rows) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new SettingsGroup(rows_);
    layout->addWidget(group_);
}

bool TermGroup::offersUnused(const RefundQuote& quote) {
    return quote.refundable && quote.hasUnused() && quote.unusedRefundCents() > 0;
}

QString TermGroup::unusedStatus(const RefundQuote& quote) {
    return QStringLiteral("%1 from terms not yet started can come back to your balance")
        .arg(Fmt::price(quote.unusedRefundCents() / 100.0));
}

void TermGroup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!offersRefund_ || loadStarted_) return;
    loadStarted_ = true;
    afterNextFrame(this, life_.guard([this] { detach(loadQuote(), QStringLiteral("billing[refund]")); }));
}

// A quote that cannot be read only leaves the row out.
QCoro::Task<> TermGroup::loadQuote() {
    const QPointer<TermGroup> self(this);
    const QPointer<AppState> state(&AppScope::read(this));
    if (!state->phones().deviceOrNull(deviceId_)) co_return;
    std::optional<RefundQuote> quote;
    try {
        quote = co_await state->subscriptions().refundQuote(deviceId_);
    } catch (...) {
    }
    if (!self) co_return;
    quoteReadEnded_ = true;
    if (!quote) co_return;
    quote_ = std::move(quote);
    if (offersUnused(*quote_)) showUnused();
}

void TermGroup::showUnused() {
    if (unusedRow_) return;
    SettingsRow::Options options;
    options.label = unusedLabel;
    options.icon = &AppIcons::wallet;
    options.status = unusedStatus(*quote_);
    options.chevron = true;
    options.onTap = life_.guard([this] { detach(showSubscriptionRefund(this, deviceId_), QStringLiteral("billing[refund]")); });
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
