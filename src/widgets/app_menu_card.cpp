#include "widgets/app_menu_card.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/shadows.h"
#include "widgets/halo.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal appMenuCardPadX = 12;
constexpr qreal appMenuCardPadY = 8;
constexpr qreal iconSize = 14;
constexpr qreal iconGap = 10;
constexpr qreal shortcutGap = 10;
constexpr qreal markGap = 8;
constexpr qreal checkSize = 13;
constexpr qreal chevronSize = 12;
constexpr qreal listPad = 5;
constexpr qreal quickHeight = 34;
constexpr qreal quickIcon = 16;

AppTextStyle rowStyle() { return AppText::labelLg().withSize(13); }
AppTextStyle headerStyle() { return AppText::eyebrow(); }
AppTextStyle shortcutStyle() { return AppText::monoXs().withSize(10); }

void paintIcon(QPainter& painter, const IconSpec& icon, qreal x, qreal centreY, qreal size, const QColor& color) {
    IconPainter::paint(painter, icon, QRectF(x, centreY - size / 2, size, size), color, {}, AppColors::surface1());
}

class MenuHeader final : public QWidget {
public:
    MenuHeader(const AppMenuEntry& entry, QWidget* parent) : QWidget(parent), entry_(entry) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {100, int(std::ceil(2 * appMenuCardPadY + std::max(headerStyle().lineHeight(), entry_.icon ? iconSize : 0)))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal x = appMenuCardPadX;
        const qreal mid = height() / 2.0;
        if (entry_.icon) {
            paintIcon(painter, *entry_.icon, x, mid, iconSize, AppColors::textMuted());
            x += iconSize + iconGap;
        }
        const AppTextStyle style = headerStyle();
        style.drawLine(painter, QRectF(x, mid - style.lineHeight() / 2, width() - x - appMenuCardPadX, style.lineHeight()),
                       entry_.label);
    }

private:
    AppMenuEntry entry_;
};

class MenuDivider final : public QWidget {
public:
    explicit MenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(4 + 1 + 5); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 4, width(), 1), AppColors::divider());
    }
};

class QuickButton final : public PressScale {
public:
    QuickButton(const AppMenuEntry& entry, Action tap, QWidget* parent) : PressScale(0.94, parent), entry_(entry) {
        setSemanticLabel(entry.label);
        setToolTip(entry.label);
        setHoverFill(true);
        setFocusRadius(10);
        setEnabled(entry.enabled);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTapAction(std::move(tap));
    }

protected:
    QSize faceSizeHint() const override { return {int(quickHeight), int(quickHeight)}; }
    void paintFace(QPainter& painter, const QRectF& face) override {
        const QColor color = entry_.destructive ? AppColors::error()
                             : entry_.enabled   ? AppColors::textPrimary()
                                                : AppColors::textDisabled();
        const IconSpec& icon = entry_.icon ? *entry_.icon : AppIcons::chevronRight;
        paintIcon(painter, icon, face.center().x() - quickIcon / 2, face.center().y(), quickIcon, color);
    }

private:
    AppMenuEntry entry_;
};

QWidget* inset(QWidget* row, qreal left, qreal top, qreal right, qreal bottom) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(int(left), int(top), int(right), int(bottom));
    layout->setSpacing(0);
    layout->addWidget(row);
    return holder;
}

}  // namespace

QList<MenuItem> menuItems(const QList<AppMenuEntry>& entries, bool hasQuick) {
    QList<MenuItem> items;
    const bool leadingHeader = !entries.isEmpty() && entries.first().isHeader();
    if (hasQuick && !leadingHeader) items << MenuItem{MenuItem::Kind::quickRow} << MenuItem{MenuItem::Kind::divider};
    for (int i = 0; i < entries.size(); ++i) {
        const AppMenuEntry& entry = entries[i];
        if (i > 0) {
            const AppMenuEntry& before = entries[i - 1];
            if (before.isHeader() || (entry.destructive && !before.destructive))
                items << MenuItem{MenuItem::Kind::divider};
        }
        items << MenuItem{MenuItem::Kind::row, i};
        if (i == 0 && entry.isHeader() && hasQuick) items << MenuItem{MenuItem::Kind::quickRow};
    }
    return items;
}

AppMenuCard::AppMenuCard(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
}

bool AppMenuCard::event(QEvent* event) {
    if (event->type() == QEvent::Show && !shadow_ && parentWidget()) {
        shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::sheet()),
                           [](QPainter& painter, const QRectF& target) {
                               Shadows::paint(painter, Shadows::sheet(), target, radius);
                           });
        shadow_->setWanted(true);
    }
    return QWidget::event(event);
}

void AppMenuCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border(), 1));
    painter.setBrush(AppColors::sheen(AppColors::surface1(), 0.03));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

AppMenuRow::AppMenuRow(const AppMenuEntry& entry, bool selected, QWidget* parent)
    : PressScale(1, parent), entry_(entry), selected_(selected) {
    setSemanticLabel(entry.label);
    setHoverFill(true);
    setFocusRadius(10);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(entry.enabled);
    if (selected) setSelected(true);
}

QColor AppMenuRow::labelColor() const {
    if (entry_.destructive) return AppColors::error();
    return selected_ ? AppColors::accent() : AppColors::textPrimary();
}

void AppMenuRow::setSubmenuOpen(bool open) {
    if (open == submenuOpen_) return;
    submenuOpen_ = open;
    update();
}

QSize AppMenuRow::faceSizeHint() const {
    const qreal line = std::max({rowStyle().lineHeight(), entry_.icon ? iconSize : 0.0, checkSize});
    return {int(2 * appMenuCardPadX + rowStyle().advance(entry_.label)), int(std::ceil(2 * appMenuCardPadY + line))};
}

void AppMenuRow::paintEvent(QPaintEvent* event) {
    if (submenuOpen_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(AppColors::textPrimary(), 0.06));
        painter.drawRoundedRect(QRectF(rect()), hoverRadius, hoverRadius);
    }
    PressScale::paintEvent(event);
}

void AppMenuRow::paintFace(QPainter& painter, const QRectF& face) {
    const QColor color = labelColor();
    const qreal mid = face.center().y();
    qreal left = face.left() + appMenuCardPadX;
    qreal right = face.right() - appMenuCardPadX;
    if (entry_.icon) {
        paintIcon(painter, *entry_.icon, left, mid, iconSize, color);
        left += iconSize + iconGap;
    }
    if (entry_.submenu) {
        right -= chevronSize;
        paintIcon(painter, AppIcons::chevronRight, right, mid, chevronSize, AppColors::textMuted());
        right -= markGap;
    } else if (selected_) {
        right -= checkSize;
        paintIcon(painter, AppIcons::check, right, mid, checkSize, AppColors::accent());
        right -= markGap;
    }
    if (!entry_.shortcut.isEmpty()) {
        const AppTextStyle style = shortcutStyle();
        const qreal w = std::ceil(style.advance(entry_.shortcut));
        right -= w;
        style.drawLine(painter, QRectF(right, mid - style.lineHeight() / 2, w, style.lineHeight()), entry_.shortcut);
        right -= shortcutGap;
    }
    const AppTextStyle style = rowStyle().withColor(color);
    style.drawLine(painter, QRectF(left, mid - style.lineHeight() / 2, std::max<qreal>(0, right - left), style.lineHeight()),
                   entry_.label);
}

void AppMenuRow::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    emit hovered();
}

void AppMenuRow::mouseMoveEvent(QMouseEvent* event) {
    PressScale::mouseMoveEvent(event);
    emit hovered();
}

// Up and Down walk the rows like Tab does.
void AppMenuRow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    PressScale::keyPressEvent(event);
}

AppMenuList::AppMenuList(const QList<AppMenuEntry>& entries, const QList<AppMenuEntry>& quick, const QVariant& selected,
                         std::function<void(const QVariant&)> chosen, std::function<void(int)> hovered, QWidget* parent)
    : QWidget(parent), column_(new QWidget) {
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, int(listPad), 0, int(listPad));
    column->setSpacing(0);
    rows_.resize(entries.size());
    for (const MenuItem& item : menuItems(entries, !quick.isEmpty())) {
        switch (item.kind) {
        case MenuItem::Kind::quickRow: {
            auto* holder = new QWidget;
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(5, 2, 5, 4);
            row->setSpacing(0);
            for (const AppMenuEntry& entry : quick) {
                auto* button = new QuickButton(entry, [chosen, value = entry.value] { chosen(value); }, holder);
                row->addWidget(button, 1);
                quick_ << button;
            }
            column->addWidget(holder);
            break;
        }
        case MenuItem::Kind::divider:
            column->addWidget(new MenuDivider(column_));
            ++dividers_;
            break;
        case MenuItem::Kind::row: {
            const AppMenuEntry& entry = entries[item.entry];
            if (entry.isHeader()) {
                column->addWidget(new MenuHeader(entry, column_));
                break;
            }
            auto* row = new AppMenuRow(entry, entry.isSelected(selected));
            const int index = item.entry;
            if (entry.submenu) row->setTapAction([hovered, index] { hovered(index); });
            else if (entry.value.isValid()) row->setTapAction([chosen, value = entry.value] { chosen(value); });
            connect(row, &AppMenuRow::hovered, this, [hovered, index] { hovered(index); });
            rows_[index] = row;
            column->addWidget(inset(row, AppMenuRow::outerMargin, 0, AppMenuRow::outerMargin, 0));
            break;
        }
        }
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    scroll->setWidget(column_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

QSize AppMenuList::sizeHint() const { return column_->sizeHint(); }
