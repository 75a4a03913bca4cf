/*
 * Places, opens and runs popup menus. A route holds one menu card and at most one submenu card;
 * the show functions build it and hand it to ModalRoute, whose task yields the chosen value. Rows
 * report hovering by entry index to hoverRow, which opens a submenu at once, while a plain row
 * closes it only after a delay held in closeTimer_. Layout runs from placeContent to
 * placeSubmenuCard, with openRow_ carrying the open row's rectangle in route coordinates.
 */
#include "widgets/app_menu.h"

#include "theme/curves.h"
#include "util/clock.h"
#include "widgets/app_menu_card.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

namespace {

constexpr qreal edge = 8;
constexpr qreal anchorGap = 4;

}  // namespace

QPointF placeMenu(const QPointF& position, const QSizeF& card, const QSizeF& window, qreal topPadding,
                  qreal bottomPadding) {
    const qreal w = window.width();
    const qreal h = window.height();
    qreal x = position.x();
    // In an 800 wide window, a 232 wide card at x 700 would end at 932, past 792, so it flips to
    // 468.
    if (x + card.width() > w - edge) x = qBound(edge, position.x() - card.width(), w - edge);
    qreal y = position.y();
    const qreal bottom = h - edge - bottomPadding;
    if (y + card.height() > bottom) {
        y = position.y() - card.height();
        // Neither side of the point has room, so the card is set against the bottom edge. In a 600
        // high window without padding, a 400 high card at y 300 would flip to -100; it goes to 192
        // and ends at 592.
        if (y < topPadding + edge) y = qBound(topPadding + edge, bottom - card.height(), h);
    }
    return {x, y};
}

QPointF placeSubmenu(const QRectF& row, const QSizeF& card, const QSizeF& window, qreal topPadding,
                     qreal bottomPadding) {
    const qreal w = window.width();
    qreal x = row.right() + 2;
    // The 2 pixel gap is kept on the other side too: for a row from 500 to 720 and a 240 wide card
    // in an 800 wide window, x becomes 258.
    if (x + card.width() > w - edge) x = qBound(edge, row.left() - card.width() - 2, w - edge);
    qreal y = row.top() - 5;
    const qreal bottom = window.height() - edge - bottomPadding;
    if (y + card.height() > bottom) y = qBound(topPadding + edge, bottom - card.height(), bottom);
    return {x, y};
}

AppMenuRoute::AppMenuRoute(const QPointF& position, const QList<AppMenuEntry>& entries, const AppMenuOptions& options)
    : ModalRoute(duration, Curves::easeOut()), position_(position), entries_(entries), width_(options.width) {
    setBarrierLabel(QStringLiteral("Dismiss menu"));
    list_ = new AppMenuList(
        entries, options.quick, options.selected, [this](const QVariant& value) { close(value); },
        [this](int index) { hoverRow(index); });
    card_ = new AppMenuCard(list_, this);
}

// Defined here because the unique_ptr needs the complete ClockTimer to delete it, and the header
// only declares that class.
AppMenuRoute::~AppMenuRoute() = default;

bool AppMenuRoute::isClosePending() const { return closeTimer_ && closeTimer_->isActive(); }

void AppMenuRoute::hoverRow(int index) {
    if (index < 0 || index >= entries_.size() || isClosing()) return;
    const AppMenuEntry& entry = entries_[index];
    // A submenu row cancels a pending close even when it is disabled or already open, so repeated
    // moves over the open row change nothing else.
    if (entry.submenu) {
        closeTimer_.reset();
        if (open_ == index || !entry.enabled) return;
        openSubmenuAt(index);
        return;
    }
    // Further moves do not restart a pending timer: a pointer that reaches one plain row at 0 ms
    // and another at 200 ms still loses the submenu at 250 ms.
    if (!open_ || closeTimer_) return;
    closeTimer_.reset(Clock::current().createTimer());
    closeTimer_->setSingleShot(true);
    connect(closeTimer_.get(), &ClockTimer::timeout, this, [this] {
        // The timer is emitting here, so deleting it at once would destroy the sender during its
        // own signal. Releasing it also leaves closeTimer_ null for the reset in closeSubmenu.
        closeTimer_.release()->deleteLater();
        if (!isClosing()) closeSubmenu();
    });
    closeTimer_->start(submenuGrace);
}

void AppMenuRoute::openSubmenuAt(int index) {
    closeSubmenu();
    AppMenuRow* row = list_->row(index);
    if (!row) return;
    open_ = index;
    row->setSubmenuOpen(true);
    openRow_ = QRectF(row->mapTo(this, QPoint(0, 0)), QSizeF(row->size()));
    submenu_ = new AppMenuCard(nullptr, this);
    QWidget* content = entries_[index].submenu(submenu_);
    if (content) submenu_->layout()->addWidget(content);
    // Hover events and tracking let moves without a pressed button reach eventFilter, which
    // cancels the pending close.
    submenu_->setAttribute(Qt::WA_Hover);
    submenu_->setMouseTracking(true);
    submenu_->installEventFilter(this);
    placeSubmenuCard();
    submenu_->show();
}

// With nothing open this only cancels the timer. The card is hidden at once but deleted later, and
// submenu_ is cleared so that cards and eventFilter stop counting it.
void AppMenuRoute::closeSubmenu() {
    closeTimer_.reset();
    if (open_) {
        if (AppMenuRow* row = list_->row(*open_)) row->setSubmenuOpen(false);
    }
    open_.reset();
    if (submenu_) {
        submenu_->hide();
        submenu_->deleteLater();
        submenu_ = nullptr;
    }
}

void AppMenuRoute::placeContent() {
    const QSizeF window = size();
    const qreal height = std::min<qreal>(card_->sizeHint().height(), window.height() - 2 * edge);
    const QSizeF size(width_, std::max<qreal>(0, height));
    // The point is the window's; the route fills the root navigator, which may sit below a bar.
    const QPointF at = position_ - QPointF(mapTo(this->window(), QPoint(0, 0)));
    card_->setGeometry(QRectF(placeMenu(at, size, window), size).toRect());
    if (open_) {
        // Placing the card can move the open row, so its rectangle is measured again before the
        // submenu is placed from it.
        if (AppMenuRow* row = list_->row(*open_)) openRow_ = QRectF(row->mapTo(this, QPoint(0, 0)), QSizeF(row->size()));
    }
    placeSubmenuCard();
}

void AppMenuRoute::placeSubmenuCard() {
    if (!submenu_) return;
    const QSizeF window = size();
    const qreal width = std::min(submenuWidth, window.width() - 2 * edge);
    const qreal height = std::min<qreal>(submenu_->sizeHint().height(), window.height() - 2 * edge);
    const QSizeF size(std::max<qreal>(0, width), std::max<qreal>(0, height));
    submenu_->setGeometry(QRectF(placeSubmenu(openRow_, size, window), size).toRect());
}

QList<QWidget*> AppMenuRoute::cards() const {
    QList<QWidget*> all{card_};
    if (submenu_) all << submenu_;
    return all;
}

void AppMenuRoute::paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) {
    const QPointF origin = card->geometry().topLeft();
    const qreal scale = startScale + (1 - startScale) * shown;
    painter.setOpacity(shown);
    // Translating before scaling keeps the card's top-left corner fixed while it grows; at shown
    // 0.5 it is drawn at 0.98 of its size.
    painter.translate(origin);
    painter.scale(scale, scale);
    painter.drawPixmap(QPointF(0, 0), snapshot);
}

void AppMenuRoute::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    ModalRoute::keyPressEvent(event);
}

bool AppMenuRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == submenu_ && submenu_) {
        const auto type = event->type();
        if (type == QEvent::Enter || type == QEvent::MouseMove || type == QEvent::HoverEnter ||
            type == QEvent::HoverMove)
            closeTimer_.reset();
    }
    return ModalRoute::eventFilter(watched, event);
}

QCoro::Task<QVariant> showAppMenu(QWidget* context, const QPointF& position, const QList<AppMenuEntry>& entries,
                                  const AppMenuOptions& options) {
    return ModalRoute::open(context, new AppMenuRoute(position, entries, options));
}

QCoro::Task<QVariant> showAppMenuUnder(QWidget* context, const QWidget* anchor, const QList<AppMenuEntry>& entries,
                                       qreal width, const QVariant& selected) {
    QPointF position;
    // A control that was never laid out has no corner to hang from: the window's corner then.
    if (anchor && context && !anchor->size().isEmpty()) {
        const QPoint bottomLeft = anchor->mapTo(anchor->window(), QPoint(0, anchor->height()));
        position = QPointF(bottomLeft.x(), bottomLeft.y() + anchorGap);
    }
    // Temporary options are enough, because the route is built before this call returns and copies
    // what it keeps.
    return showAppMenu(context, position, entries, AppMenuOptions{{}, selected, width});
}
