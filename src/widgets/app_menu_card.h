#pragma once

#include "theme/menu_style.h"
#include "widgets/app_menu_entry.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class Halo;

// What a menu's list holds, top to bottom.
struct MenuItem {
    enum class Kind { quickRow, divider, row };
    Kind kind;
    int entry = -1;   // rows only
    bool operator==(const MenuItem&) const = default;
};

// The quick row goes first (after a leading header); a divider follows a header, and another
// comes before the first destructive row after a plain one.
QList<MenuItem> menuItems(const QList<AppMenuEntry>& entries, bool hasQuick);

// The rounded card of a menu or submenu: a sheened surface, a border, the sheet shadow.
class AppMenuCard : public QWidget {
    Q_OBJECT
public:
    explicit AppMenuCard(QWidget* content, QWidget* parent = nullptr, const style::Menu& st = style::Menu::standard());
    QWidget* content() const { return content_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const style::Menu& st_;
    QWidget* content_;
    QPointer<Halo> shadow_;
};

// One interactive row: icon, label, then the shortcut hint, the check mark of the current
// choice, or the chevron of a submenu.
class AppMenuRow : public PressScale {
    Q_OBJECT
public:
    AppMenuRow(const AppMenuEntry& entry, bool selected, QWidget* parent = nullptr,
               const style::Menu& st = style::Menu::standard());

    const AppMenuEntry& entry() const { return entry_; }
    bool isSelected() const { return selected_; }
    QColor labelColor() const;
    void setSubmenuOpen(bool open);
    bool isSubmenuOpen() const { return submenuOpen_; }

signals:
    void hovered();

protected:
    QSize faceSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const style::Menu& st_;
    AppMenuEntry entry_;
    bool selected_;
    bool submenuOpen_ = false;
};

// The list of a menu: the rows of `entries` with their quick row and dividers, scrolling when
// taller than it may be. Picking an action (or quick button) calls `chosen`; a submenu row
// that is hovered or clicked calls `hovered`, as do plain rows.
class AppMenuList : public QWidget {
    Q_OBJECT
public:
    AppMenuList(const QList<AppMenuEntry>& entries, const QList<AppMenuEntry>& quick, const QVariant& selected,
                std::function<void(const QVariant&)> chosen, std::function<void(int)> hovered,
                QWidget* parent = nullptr, const style::Menu& st = style::Menu::standard());

    AppMenuRow* row(int entry) const { return rows_.value(entry); }
    QList<PressScale*> quickButtons() const { return quick_; }
    int dividerCount() const { return dividers_; }
    QSize sizeHint() const override;

private:
    QWidget* column_;
    QList<AppMenuRow*> rows_;   // by entry index; null for headers
    QList<PressScale*> quick_;
    int dividers_ = 0;
};
