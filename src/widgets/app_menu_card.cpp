/*
 * Turns a list of menu entries into the widgets of a popup menu and paints them. menuItems decides
 * the order of rows, dividers and the quick row; AppMenuList builds a widget for each item and
 * wires the interactive ones to two callbacks, one for a chosen value and one for a hovered entry
 * index. AppMenuCard paints the surface behind the list or a submenu's content. The painted
 * widgets keep a reference to the style, not a copy, so the style must outlive them.
 */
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

AppTextStyle rowStyle(const style::Menu& st) { return AppText::labelLg().withSize(st.labelSize); }
AppTextStyle headerStyle() { return AppText::eyebrow(); }
AppTextStyle shortcutStyle(const style::Menu& st) { return AppText::monoXs().withSize(st.shortcutSize); }

void paintIcon(QPainter& painter, const style::Menu& st, const IconSpec& icon, qreal x, qreal centreY, qreal size,
               const QColor& color) {
    IconPainter::paint(painter, icon, QRectF(x, centreY - size / 2, size, size), color, {}, st.surface.resolve());
}

// A plain QWidget and not a PressScale, so a header has no tap action; AppMenuList also leaves its
// slot in rows_ null.
class MenuHeader final : public QWidget {
public:
    MenuHeader(const AppMenuEntry& entry, const style::Menu& st, QWidget* parent)
        : QWidget(parent), st_(st), entry_(entry) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(entry.label);   // a screen reader reads the heading too
    }
    QSize sizeHint() const override {
        return {100, int(std::ceil(2 * st_.rowPaddingY + std::max(headerStyle().lineHeight(), entry_.icon ? st_.iconSize : 0)))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        qreal x = st_.rowPaddingX;
        const qreal mid = height() / 2.0;
        if (entry_.icon) {
            paintIcon(painter, st_, *entry_.icon, x, mid, st_.iconSize, st_.muted.resolve());
            x += st_.iconSize + st_.iconGap;
        }
        const AppTextStyle style = headerStyle();
        style.drawLine(painter, QRectF(x, mid - style.lineHeight() / 2, width() - x - st_.rowPaddingX, style.lineHeight()),
                       entry_.label);
    }

private:
    const style::Menu& st_;
    AppMenuEntry entry_;
};

// The height is rounded up and the line is placed from the top, so a spare fraction falls below
// it: 4 above, 1.5 thick and 4 below give a height of 10 with the line from 4 to 5.5.
class MenuDivider final : public QWidget {
public:
    MenuDivider(const style::Menu& st, QWidget* parent) : QWidget(parent), st_(st) {
        setFixedHeight(int(std::ceil(st.dividerAbove + st.dividerWidth + st.dividerBelow)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, st_.dividerAbove, width(), st_.dividerWidth), st_.divider.resolve());
    }

private:
    const style::Menu& st_;
};

// Draws an icon only, so the label serves as tooltip and semantic label. Its size hint is a
// square, but the Expanding policy and the equal stretch set in AppMenuList share the row's width
// among the buttons.
class QuickButton final : public PressScale {
public:
    QuickButton(const AppMenuEntry& entry, Action tap, const style::Menu& st, QWidget* parent)
        : PressScale(st.quickPressFactor, parent, *st.press), st_(st), entry_(entry) {
        setSemanticLabel(entry.label);
        setToolTip(entry.label);
        setHoverFill(true);
        setFocusRadius(st.focusRadius);
        setEnabled(entry.enabled);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTapAction(std::move(tap));
    }

protected:
    QSize faceSizeHint() const override {
        const int side = int(std::ceil(st_.quickHeight));
        return {side, side};
    }
    void paintFace(QPainter& painter, const QRectF& face) override {
        // Destructive is tested first, so a disabled destructive button keeps the destructive
        // colour.
        const QColor color = entry_.destructive ? st_.destructive.resolve()
                             : entry_.enabled   ? st_.label.resolve()
                                                : st_.quickDisabled.resolve();
        const IconSpec& icon = entry_.icon ? *entry_.icon : AppIcons::chevronRight;
        paintIcon(painter, st_, icon, face.center().x() - st_.quickIcon / 2, face.center().y(), st_.quickIcon, color);
    }

private:
    const style::Menu& st_;
    AppMenuEntry entry_;
};

// Wraps a row in a holder with margins, which keeps the row's own rectangle, and with it the open
// highlight, off the card's sides. The layout makes the holder the row's parent; the holder itself
// has none until the caller adds it to a layout.
QWidget* inset(QWidget* row, qreal left, qreal top, qreal right, qreal bottom) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(int(left), int(top), int(right), int(bottom));
    layout->setSpacing(0);
    layout->addWidget(row);
    return holder;
}

}  // namespace

// A header, a plain entry and a destructive one, with a quick row, give row 0, quick row, divider,
// row 1, divider, row 2. Without the header, the quick row and a divider come first. One condition
// covers both divider rules between rows, so a destructive entry right after a header gets a
// single divider.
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

AppMenuCard::AppMenuCard(QWidget* content, QWidget* parent, const style::Menu& st)
    : QWidget(parent), st_(st), content_(content) {
    auto* layout = new QVBoxLayout(this);
    // Rounded up so that the content does not cover part of the border: a width of 1.5 gives
    // margins of 2.
    const int border = int(std::ceil(st.borderWidth));
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
}

bool AppMenuCard::event(QEvent* event) {
    // The shadow waits for a show that finds a parent. Later shows reuse it, and since the
    // QPointer reads null once the halo is destroyed, the next show would then make a new one.
    if (event->type() == QEvent::Show && !shadow_ && parentWidget()) {
        shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::sheet()),
                           [this](QPainter& painter, const QRectF& target) {
                               Shadows::paint(painter, Shadows::sheet(), target, st_.radius);
                           });
        shadow_->setWanted(true);
    }
    return QWidget::event(event);
}

void AppMenuCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so the path moves in by half a border to keep the stroke
    // inside the widget. The radius shrinks with it: a border of 1 and a radius of 12 give 11.5,
    // and the outer edge still curves at 12.
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    painter.setBrush(AppColors::sheen(st_.surface.resolve(), st_.sheen));
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), st_.radius - half, st_.radius - half);
}

AppMenuRow::AppMenuRow(const AppMenuEntry& entry, bool selected, QWidget* parent, const style::Menu& st)
    : PressScale(st.rowPressFactor, parent, *st.press), st_(st), entry_(entry), selected_(selected) {
    setSemanticLabel(entry.label);
    setHoverFill(true);
    setFocusRadius(st.focusRadius);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(entry.enabled);
    if (selected) setSelected(true);
}

QColor AppMenuRow::labelColor() const {
    // A destructive entry keeps its colour even when selected; only its check mark takes the
    // selected colour.
    if (entry_.destructive) return st_.destructive.resolve();
    return selected_ ? st_.selected.resolve() : st_.label.resolve();
}

void AppMenuRow::setSubmenuOpen(bool open) {
    if (open == submenuOpen_) return;
    submenuOpen_ = open;
    update();
}

QSize AppMenuRow::faceSizeHint() const {
    const AppTextStyle style = rowStyle(st_);
    // The check size counts for an unselected row too, so being selected does not change a row's
    // height.
    const qreal line = std::max({style.lineHeight(), entry_.icon ? st_.iconSize : 0.0, st_.checkSize});
    return {int(2 * st_.rowPaddingX + style.advance(entry_.label)), int(std::ceil(2 * st_.rowPaddingY + line))};
}

void AppMenuRow::paintEvent(QPaintEvent* event) {
    // The highlight is drawn first so that it lies under the face. The block ends this painter
    // before PressScale paints, as a widget may have only one active painter at a time.
    if (submenuOpen_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withAlpha(st_.openHighlight.resolve(), st_.openHighlightAlpha));
        painter.drawRoundedRect(QRectF(rect()), st_.openHighlightRadius, st_.openHighlightRadius);
    }
    PressScale::paintEvent(event);
}

// Two edges close in on the label: the icon moves the left one, the mark and the shortcut move the
// right one. With a face from 0 to 224, padding of 10, a 16 wide icon and a 14 wide check, each
// with a gap of 8, the label runs from 34 to 192.
void AppMenuRow::paintFace(QPainter& painter, const QRectF& face) {
    const QColor color = labelColor();
    const qreal mid = face.center().y();
    qreal left = face.left() + st_.rowPaddingX;
    qreal right = face.right() - st_.rowPaddingX;
    if (entry_.icon) {
        paintIcon(painter, st_, *entry_.icon, left, mid, st_.iconSize, color);
        left += st_.iconSize + st_.iconGap;
    }
    // The chevron takes the place of the check mark, so a row shows one or the other.
    if (entry_.submenu) {
        right -= st_.chevronSize;
        paintIcon(painter, st_, AppIcons::chevronRight, right, mid, st_.chevronSize, st_.muted.resolve());
        right -= st_.markGap;
    } else if (selected_) {
        right -= st_.checkSize;
        paintIcon(painter, st_, AppIcons::check, right, mid, st_.checkSize, st_.selected.resolve());
        right -= st_.markGap;
    }
    if (!entry_.shortcut.isEmpty()) {
        const AppTextStyle style = shortcutStyle(st_);
        const qreal w = std::ceil(style.advance(entry_.shortcut));
        right -= w;
        style.drawLine(painter, QRectF(right, mid - style.lineHeight() / 2, w, style.lineHeight()), entry_.shortcut);
        right -= st_.shortcutGap;
    }
    const AppTextStyle style = rowStyle(st_).withColor(color);
    // On a narrow row the two edges can cross; the clamp keeps the width from going negative.
    style.drawLine(painter, QRectF(left, mid - style.lineHeight() / 2, std::max<qreal>(0, right - left), style.lineHeight()),
                   entry_.label);
}

void AppMenuRow::enterEvent(QEnterEvent* event) {
    PressScale::enterEvent(event);
    emit hovered();
}

// Entering fires once per visit, so moves repeat the signal; AppMenuRoute::hoverRow takes repeats
// without reopening a submenu or restarting its timer.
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
                         std::function<void(const QVariant&)> chosen, std::function<void(int)> hovered, QWidget* parent,
                         const style::Menu& st)
    : QWidget(parent), column_(new QWidget) {
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, int(st.listPadding), 0, int(st.listPadding));
    column->setSpacing(0);
    // Filled with null pointers first, so that headers stay null and a row is stored at its
    // entry's index, not at its place in the column.
    rows_.resize(entries.size());
    for (const MenuItem& item : menuItems(entries, !quick.isEmpty())) {
        switch (item.kind) {
        case MenuItem::Kind::quickRow: {
            auto* holder = new QWidget;
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(st.quickPadding.toMargins());
            row->setSpacing(0);
            for (const AppMenuEntry& entry : quick) {
                // The value is copied into the action because the entry belongs to the caller's
                // list, which may be gone by the time of the tap.
                auto* button = new QuickButton(entry, [chosen, value = entry.value] { chosen(value); }, st, holder);
                row->addWidget(button, 1);
                quick_ << button;
            }
            column->addWidget(holder);
            break;
        }
        case MenuItem::Kind::divider:
            column->addWidget(new MenuDivider(st, column_));
            ++dividers_;
            break;
        case MenuItem::Kind::row: {
            const AppMenuEntry& entry = entries[item.entry];
            if (entry.isHeader()) {
                column->addWidget(new MenuHeader(entry, st, column_));
                break;
            }
            auto* row = new AppMenuRow(entry, entry.isSelected(selected), nullptr, st);
            const int index = item.entry;
            // Clicking a submenu row takes the same path as hovering it. An entry with neither a
            // submenu nor a value gets no tap action.
            if (entry.submenu) row->setTapAction([hovered, index] { hovered(index); });
            else if (entry.value.isValid()) row->setTapAction([chosen, value = entry.value] { chosen(value); });
            connect(row, &AppMenuRow::hovered, this, [hovered, index] { hovered(index); });
            rows_[index] = row;
            column->addWidget(inset(row, st.rowMargin, 0, st.rowMargin, 0));
            break;
        }
        }
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is no focus stop of its own, so Tab and the arrow keys go from row to row.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column_);
    // setWidget turns the column's fill on: a square of the window colour that covers the
    // card's rounded corners and leaves its bottom border looking like a stray divider.
    column_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

// The column's full height, not the scroll area's own hint, which Qt bounds. The card's layout
// passes it on and AppMenuRoute::placeContent cuts it to the window; the list scrolls what is left
// over.
QSize AppMenuList::sizeHint() const { return column_->sizeHint(); }
