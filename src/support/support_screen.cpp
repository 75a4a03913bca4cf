/*
 * Builds the support page once and then fills it from the shared support state. The constructor
 * lays out the fixed parts, while the header, the state subscription, the first refresh() and the
 * load wait for the first show. refresh() shows exactly one of three things: the spinner, the
 * conversations or the text for an empty list. It rebuilds the ticket group only when the rows
 * would differ, which it tells from a text of their content kept in shownRows_.
 */
#include "support/support_screen.h"

#include "models/support_ticket.h"
#include "shell/settings_host.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/support_area.h"
#include "support/start_and_open.h"
#include "support/support_thread.h"
#include "support/support_tickets_screen.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/navigator.h"
#include "widgets/page_opening.h"
#include "widgets/press_scale.h"
#include "widgets/screen_header.h"
#include "widgets/section_label.h"
#include "widgets/settings_group.h"
#include "widgets/settings_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString supportArea = QStringLiteral("support");
constexpr int pageHeaderGap = 20;
constexpr int pageSpinnerSide = 18;
constexpr int bodyGap = 22;

}  // namespace

SupportScreen::SupportScreen(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Support"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(supportPageMargins);
    column->setSpacing(0);
    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(headerSlot_);
    column->addSpacing(pageHeaderGap);

    spinnerBox_ = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinnerBox_);
    spinnerColumn->setContentsMargins(0, bodyGap, 0, bodyGap);
    spinnerColumn->addWidget(new Spinner(pageSpinnerSide), 0, Qt::AlignHCenter);
    column->addWidget(spinnerBox_);

    conversations_ = new QWidget;
    auto* conversations = new QVBoxLayout(conversations_);
    conversations->setContentsMargins(0, 0, 0, bodyGap);
    conversations->setSpacing(0);
    line_ = new StyledText(QString(), [] { return AppText::interfaceStyle(500, 11, 14, ColorRef(&AppColors::textMuted)); });
    conversations->addWidget(new SectionLabel(QStringLiteral("Your conversations"), line_));
    groupSlot_ = new QVBoxLayout;
    groupSlot_->setContentsMargins(0, 0, 0, 0);
    conversations->addLayout(groupSlot_);
    column->addWidget(conversations_);

    nothing_ = new StyledText(QStringLiteral("Nothing open. A person reads every message and answers it here. Reporting a "
                                             "problem from the phone or the charge it is about tells us more than starting "
                                             "from scratch."),
                              [] { return AppText::body().withColor(&AppColors::textSecondary); }, true);
    nothing_->setContentsMargins(0, 0, 0, bodyGap);
    column->addWidget(nothing_);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scrollingColumn(supportPageWidth, body, this));

    // The button's parent is the page and not the scrolling body, so it stays in its corner while
    // the body moves; raise() keeps it above the scroll area.
    compose_ = new SupportComposeButton([](QWidget* context) { detach(startAndOpen(context), supportArea); }, this);
    compose_->raise();
    AppScope::onFirstShow(this, [this] {
        placeHeader();
        AppScope::of(this, StatePart::session | StatePart::support, [this] { refresh(); });
        refresh();
        // The load waits for a frame, so the page can first appear with what the state already
        // holds. It is skipped if the page is hidden by then.
        afterNextFrame(this, [this] {
            if (isVisible()) detach(AppScope::read(this).support().loadSupportTickets(), supportArea);
        });
    });
}

// Whether there is a way back is known only once the page stands where it is shown.
void SupportScreen::placeHeader() {
    std::function<void()> onBack;
    const Navigator* navigator = Navigator::of(this);
    if (!SettingsHost::embedded(this) && navigator && navigator->canPop()) {
        // The navigator is looked up again at the tap, since the one found here may no longer be
        // the one that holds the page.
        onBack = life_.guard([this] {
            if (Navigator* at = Navigator::of(this)) at->maybePop();
        });
    }
    headerSlot_->addWidget(new ScreenHeader(
        {.title = QStringLiteral("Support"), .subtitle = {}, .onBack = std::move(onBack), .trailing = nullptr, .titleStyle = std::nullopt}));
}

void SupportScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void SupportScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    compose_->placeInCorner();
}

// Unread conversations come before the total: 2 unread among 3 give "2 waiting for you", and none
// unread among 3 give "3 conversations".
QString SupportScreen::conversationsLine() const {
    const SupportArea& support = AppScope::read(this).support();
    if (const int unread = support.supportUnreadCount(); unread > 0)
        return unread == 1 ? QStringLiteral("1 waiting for you") : QStringLiteral("%1 waiting for you").arg(unread);
    const qsizetype count = support.supportTickets().size();
    return count == 1 ? QStringLiteral("1 conversation") : QStringLiteral("%1 conversations").arg(count);
}

void SupportScreen::refresh() {
    const SupportArea& support = AppScope::read(this).support();
    const QList<SupportTicket>& tickets = support.supportTickets();
    // Tickets already in the state are shown even before loading is done, so the spinner stands
    // only for an empty list that has not loaded.
    spinnerBox_->setVisible(!support.supportTicketsLoaded() && tickets.isEmpty());
    conversations_->setVisible(!tickets.isEmpty());
    nothing_->setVisible(support.supportTicketsLoaded() && tickets.isEmpty());
    // The old group and shownRows_ are kept, hidden with their section. If the same tickets come
    // back, the rows are used again as they are.
    if (tickets.isEmpty()) return;
    line_->setText(conversationsLine());

    const qsizetype shown = std::min<qsizetype>(shownTickets, tickets.size());
    // The total is part of the shape because "See all 7" must become "See all 8" even when the
    // first five rows stay the same.
    QString shape = QString::number(tickets.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const SupportTicket& ticket = tickets[i];
        // The id is included because a row's tap opens its ticket by id: another ticket with the
        // same text still needs a new row.
        shape += u'\n' + ticket.id + u'\t' + supportRowShape(ticket.title(), ticket.line(), ticket.unread);
    }
    if (group_ && shape == shownRows_) return;
    shownRows_ = shape;
    QList<QWidget*> rows;
    for (qsizetype i = 0; i < shown; ++i) {
        const SupportTicket& ticket = tickets[i];
        // The id is copied into the callback, since `ticket` refers into a list that may have
        // changed by the time of the tap.
        rows << supportTicketRow(ticket.title(), ticket.line(), ticket.unread, life_.guard([this, id = ticket.id] {
            detach(openSupportThread(this, id), supportArea);
        }));
    }
    if (tickets.size() > shownTickets) {
        SettingsRow::Options all;
        all.label = QStringLiteral("See all %1").arg(tickets.size());
        all.labelColor = ColorRef(&AppColors::accent);
        all.onTap = life_.guard([this] { detach(pushScreen(this, new SupportTicketsScreen), supportArea); });
        rows << new SettingsRow(all);
    }
    // Deleting the group also takes it out of groupSlot_ and deletes its child widgets. On the
    // first pass group_ is null, and the delete does nothing.
    delete group_;
    group_ = new SettingsGroup(rows);
    groupSlot_->addWidget(group_);
}
