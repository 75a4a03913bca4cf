#include "support/support_tickets_screen.h"

#include "models/rozor_odive.h"
#include "models/support_ticket.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "state/support_area.h"
#include "support/start_and_open.h"
#include "support/support_thread.h"
#include "support/support_ticket_list.h"
#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "theme/icon_painter.h"
#include "theme/shadows.h"
#include "util/detach.h"
#include "widgets/after_frame.h"
#include "widgets/bare_layout.h"
#include "widgets/halo.h"
#include "widgets/navigator.h"
#include "widgets/screen_header.h"
#include "widgets/search_field.h"
#include "widgets/settings_row.h"
#include "widgets/shared_text.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString ticketsArea = QStringLiteral("support[tickets]");
constexpr int headerGap = 16;
constexpr int searchFieldGap = 12;   // under the header, so the field does not touch its subtitle
constexpr int matchGap = 8;
constexpr int spinnerSide = 20;
constexpr int spinnerGap = 40;
constexpr int emptyGap = 24;
constexpr int emptyTitleGap = 6;
constexpr int searchFrom = 6;   // tickets before the search field shows

constexpr qreal composeHeight = 52;
constexpr qreal composePadding = 20;
constexpr qreal composeIcon = 18;
constexpr qreal composeIconGap = 8;
constexpr qreal composePressFactor = 0.96;

AppTextStyle composeLabelStyle() { return AppText::button().withColor(&AppColors::onAccent); }

// A ticket needs the user when a reply is unread or the ball is in their court.
bool needsAttention(const SupportTicket& ticket) { return ticket.unread || ticket.status == SupportStatus::waitingUser; }

}  // namespace

SupportComposeButton::SupportComposeButton(Compose compose, QWidget* parent) : PressScale(composePressFactor, parent) {
    setSemanticLabel(SupportTexts::compose);
    setAccessibleName(SupportTexts::compose);
    setFocusRadius(composeHeight / 2);
    setHoverFill(false);
    setTapAction(life_.guard([this, compose = std::move(compose)] {
        if (compose) compose(this);
    }));
}

void SupportComposeButton::placeInCorner() {
    const QWidget* page = parentWidget();
    if (!page) return;
    const QSize size = sizeHint();
    setGeometry(page->width() - inset - size.width(), page->height() - inset - size.height(), size.width(), size.height());
}

QSize SupportComposeButton::faceSizeHint() const {
    const qreal width = 2 * composePadding + composeIcon + composeIconGap + composeLabelStyle().advance(SupportTexts::compose);
    return QSize(int(std::ceil(width)), int(composeHeight));
}

void SupportComposeButton::showEvent(QShowEvent* event) {
    PressScale::showEvent(event);
    if (shadowed_ || !parentWidget()) return;
    shadowed_ = true;
    auto* shadow = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::card()), [this](QPainter& painter, const QRectF& target) {
        // The shadow belongs to the pill: it shrinks with it.
        const QRectF face = faceRect().translated(target.topLeft());
        const qreal scale = currentScale();
        painter.translate(face.center());
        painter.scale(scale, scale);
        painter.translate(-face.center());
        Shadows::paint(painter, Shadows::card(), face, composeHeight / 2);
    });
    shadow->setWanted(true);
    connect(this, &PressScale::feedbackChanged, shadow, qOverload<>(&QWidget::update));
}

void SupportComposeButton::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::accent());
    const qreal radius = face.height() / 2;
    painter.drawRoundedRect(face, radius, radius);
    const AppTextStyle label = composeLabelStyle();
    const qreal textWidth = label.advance(SupportTexts::compose);
    qreal x = face.center().x() - (composeIcon + composeIconGap + textWidth) / 2;
    IconPainter::paint(painter, AppIcons::plus, QRectF(x, face.center().y() - composeIcon / 2, composeIcon, composeIcon),
                       AppColors::onAccent());
    x += composeIcon + composeIconGap;
    label.drawLine(painter, QRectF(x, face.top(), textWidth + 1, face.height()), SupportTexts::compose);
}

SupportUnreadDot::SupportUnreadDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAccessibleName(SupportTexts::unread);
}

void SupportUnreadDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::accent());
    painter.drawEllipse(QRectF(rect()));
}

QString supportRowShape(const QString& title, const QString& line, bool unread) {
    return title + u'\t' + line + (unread ? QStringLiteral("\t*") : QString());
}

SettingsRow* supportTicketRow(const QString& title, const QString& line, bool unread, std::function<void()> open) {
    SettingsRow::Options options;
    options.icon = &AppIcons::chat;
    options.label = title;
    options.status = line;
    // The row's own gap before a trailing view is the dot's 10 px.
    if (unread) options.trailing = new SupportUnreadDot;
    options.chevron = true;
    options.onTap = std::move(open);
    auto* row = new SettingsRow(options);
    // The row speaks as one node made of its texts; the dot is heard through it.
    if (unread) row->press()->setAccessibleDescription(SupportTexts::unread);
    return row;
}

SupportTicketsScreen::SupportTicketsScreen(QWidget* parent) : QWidget(parent), search_(new SharedText(this)) {
    setAccessibleName(QStringLiteral("Your conversations"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(supportPageMargins);
    column->setSpacing(0);

    column->addWidget(new ScreenHeader({.title = QStringLiteral("Your conversations"),
                                        .subtitle = QStringLiteral("Everything you have asked us"),
                                        .onBack =
                                            life_.guard([this] {
                                                if (Navigator* navigator = Navigator::of(this)) navigator->maybePop();
                                            }),
                                        .trailing = nullptr,
                                        .titleStyle = std::nullopt}));
    field_ = new SearchField({.controller = search_,
                              .onChanged = [this](const QString& text) { setQuery(text); },
                              .hint = SupportTexts::search,
                              .autofocus = false});
    field_->takeFindKey();
    // The field keeps its gap to the header inside a holder that hides with it.
    searchRow_ = padded(field_, QMargins(0, searchFieldGap, 0, 0));
    column->addWidget(searchRow_);
    column->addSpacing(headerGap);

    list_ = new SupportTicketList(life_.guard([this](const QString& id) { detach(openSupportThread(this, id), ticketsArea); }));
    column->addWidget(list_);

    matchGap_ = new QWidget;
    matchGap_->setFixedHeight(matchGap);
    column->addWidget(matchGap_);
    spinnerBox_ = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinnerBox_);
    spinnerColumn->setContentsMargins(0, spinnerGap, 0, spinnerGap);
    spinner_ = new Spinner(spinnerSide);
    spinnerColumn->addWidget(spinner_, 0, Qt::AlignHCenter);
    column->addWidget(spinnerBox_);
    noMatch_ = new StyledText(QString(), [] { return AppText::body().withColor(&AppColors::textSecondary); }, true);
    noMatch_->setAlignment(Qt::AlignHCenter);
    column->addWidget(noMatch_);

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, emptyGap, 0, emptyGap);
    emptyColumn->setSpacing(emptyTitleGap);
    emptyTitle_ = new StyledText(QString(), [] { return AppText::headingXs(); }, true);
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    emptyText_ = new StyledText(QString(), [] { return AppText::body().withColor(&AppColors::textSecondary); }, true);
    emptyText_->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyColumn->addWidget(emptyText_);
    column->addWidget(empty_);
    column->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = scrollingColumn(supportPageWidth, body, this);
    outer->addWidget(scroll_);
    // Every move of the list pages on, the user's or not (focus moving down the rows, touch,
    // accessibility). Only a list cut short pulling the position back to its new end does not:
    // that follows a new query, whose reset to one page must hold.
    QScrollBar* bar = scroll_->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        const bool grew = max > lastMax_;
        lastMax_ = max;
        if (grew) onScroll();
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        const bool clamped = value < lastValue_ && value == scroll_->verticalScrollBar()->maximum() && value == lastMax_;
        lastValue_ = value;
        if (!clamped) onScroll();
    });

    compose_ = new SupportComposeButton([](QWidget* context) { detach(startAndOpen(context), ticketsArea); }, this);
    compose_->raise();
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::support | StatePart::phones, [this] { refresh(); });
        refresh();
        afterNextFrame(this, life_.guard([this] {
            if (isVisible()) detach(AppScope::read(this).support().loadSupportTickets(), ticketsArea);
        }));
    });
}

void SupportTicketsScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void SupportTicketsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    compose_->placeInCorner();
}

void SupportTicketsScreen::setQuery(const QString& text) {
    query_ = text;
    shown_ = pageSize;
    refresh();
}

void SupportTicketsScreen::onScroll() {
    if (refreshing_) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() < bar->maximum() - loadMoreReach) return;
    if (shown_ >= restCount_) return;
    shown_ += pageSize;
    refresh();
}

QList<const SupportTicket*> SupportTicketsScreen::matching() const {
    const AppState& state = AppScope::read(this);
    const QList<SupportTicket>& tickets = state.support().supportTickets();
    QList<const SupportTicket*> out;
    out.reserve(tickets.size());
    const QString q = query_.trimmed();
    if (q.isEmpty()) {
        for (const SupportTicket& ticket : tickets) out << &ticket;
        return out;
    }
    const auto has = [&q](const QString& text) { return text.contains(q, Qt::CaseInsensitive); };
    for (const SupportTicket& ticket : tickets) {
        bool found = has(ticket.subject) || has(ticket.status.label()) || has(ticket.category.label());
        if (!found && ticket.deviceId) {
            // A phone that has left the account no longer names its tickets.
            if (const RozorOdive* phone = state.phones().deviceOrNull(*ticket.deviceId)) found = has(phone->name);
        }
        if (found) out << &ticket;
    }
    return out;
}

void SupportTicketsScreen::refresh() {
    refreshing_ = true;
    const auto done = qScopeGuard([this] { refreshing_ = false; });
    const SupportArea& support = AppScope::read(this).support();
    const qsizetype total = support.supportTickets().size();
    searchRow_->setVisible(total >= searchFrom || !query_.isEmpty());

    const QList<const SupportTicket*> found = matching();
    QList<const SupportTicket*> attention;
    QList<const SupportTicket*> rest;
    restCount_ = 0;
    for (const SupportTicket* ticket : found) {
        if (needsAttention(*ticket)) attention << ticket;
        else if (restCount_++ < shown_) rest << ticket;
    }
    std::vector<SupportListEntry> entries;
    const auto group = [&entries](const QString& label, const QList<const SupportTicket*>& tickets, bool attention) {
        if (tickets.isEmpty()) return;
        if (!label.isEmpty()) entries.push_back(SupportListEntry::header(label, int(tickets.size()), attention));
        for (qsizetype i = 0; i < tickets.size(); ++i)
            entries.push_back(SupportListEntry::row(*tickets[i], attention, i == 0, i == tickets.size() - 1));
    };
    if (attention.isEmpty()) group({}, found.first(std::min<qsizetype>(shown_, found.size())), false);
    else if (rest.isEmpty()) group({}, found, true);
    else {
        group(SupportTexts::attention, attention, true);
        group(SupportTexts::everythingElse, rest, false);
    }
    list_->setEntries(std::move(entries));
    list_->setVisible(!found.isEmpty());

    const bool loading = !support.supportTicketsLoaded() && total == 0;
    spinnerBox_->setVisible(loading);
    matchGap_->setVisible(!loading && !found.isEmpty());
    const bool noMatch = !loading && total > 0 && found.isEmpty();
    noMatch_->setVisible(noMatch);
    if (noMatch) noMatch_->setText(QStringLiteral("Nothing matches “") + query_ + QStringLiteral("”."));
    empty_->setVisible(!loading && total == 0);
    if (support.supportAvailable()) {
        emptyTitle_->setText(QStringLiteral("Nothing here yet"));
        emptyText_->setText(QStringLiteral(
            "Start one from here, or from the phone or charge it is about, so we already know what you mean."));
    } else {
        emptyTitle_->setText(QStringLiteral("Not on this server yet"));
        emptyText_->setText(QStringLiteral("This server does not keep support conversations yet."));
    }
}
