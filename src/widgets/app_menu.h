#pragma once

#include "widgets/app_menu_entry.h"
#include "widgets/modal_route.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>

class AppMenuCard;
class AppMenuList;
class ClockTimer;

struct AppMenuOptions {
    QList<AppMenuEntry> quick;
    QVariant selected;
    qreal width = 232;
};

// Where a menu card of `card` size opened at `position` lies in a window: to the left of the
// point when it would pass the right edge, above it when it would pass the bottom.
QPointF placeMenu(const QPointF& position, const QSizeF& card, const QSizeF& window, qreal topPadding = 0,
                  qreal bottomPadding = 0);
// Where a submenu card lies beside its row's interactive area `row`: to its right, else to
// the left of the menu.
QPointF placeSubmenu(const QRectF& row, const QSizeF& card, const QSizeF& window, qreal topPadding = 0,
                     qreal bottomPadding = 0);

// An open popup menu: its card, the open submenu card, and the 250 ms grace that lets the
// pointer cross other rows on its way to a submenu.
class AppMenuRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{120};
    static constexpr std::chrono::milliseconds submenuGrace{250};
    static constexpr qreal startScale = 0.96;
    static constexpr qreal submenuWidth = 240;

    AppMenuRoute(const QPointF& position, const QList<AppMenuEntry>& entries, const AppMenuOptions& options);
    ~AppMenuRoute() override;

    AppMenuCard* card() const { return card_; }
    AppMenuList* list() const { return list_; }
    AppMenuCard* submenuCard() const { return submenu_; }
    std::optional<int> openSubmenu() const { return open_; }
    bool isClosePending() const;

    // The pointer entered or moved over the interactive row of entry `index`.
    void hoverRow(int index);

protected:
    void placeContent() override;
    QList<QWidget*> cards() const override;
    void paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSubmenuAt(int index);
    void closeSubmenu();
    void placeSubmenuCard();

    QPointF position_;
    QList<AppMenuEntry> entries_;
    qreal width_;
    AppMenuCard* card_;
    AppMenuList* list_;
    AppMenuCard* submenu_ = nullptr;
    std::optional<int> open_;
    QRectF openRow_;
    std::unique_ptr<ClockTimer> closeTimer_;
};

// Opens a menu with its top-left corner at `position` (window coordinates) unless the edges
// move it. Completes with the chosen entry's value, invalid when dismissed.
QCoro::Task<QVariant> showAppMenu(QWidget* context, const QPointF& position, const QList<AppMenuEntry>& entries,
                                  const AppMenuOptions& options = {});
// Opens a menu `width` wide at the left edge of `anchor`, 4 px below it; at the window's top
// left corner when `anchor` has no size.
QCoro::Task<QVariant> showAppMenuUnder(QWidget* context, const QWidget* anchor, const QList<AppMenuEntry>& entries,
                                       qreal width, const QVariant& selected = {});
