/*
 * Builds the optional retry and secondary buttons of a card and positions them by hand, without a
 * layout object. The constructor creates a button only for a non-empty action, and the size
 * methods and place() work from buttons(), which lists the retry button first. fitsOneRow() is the
 * shared test: heightForWidth() uses it to report a height and place() uses it to set the
 * geometry, so both choose row or stack alike for the same width. place() runs on each resize.
 */
#include "viewer/overlay_actions.h"

#include "theme/app_text.h"
#include "theme/button_styles.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"

#include <algorithm>

namespace {

// Over the picture the buttons keep one look in both palettes.
const style::PrimaryButton& goldButton() {
    static const style::PrimaryButton st = [] {
        style::PrimaryButton s = style::PrimaryButton::standard();
        s.color = &AppColors::gold;
        s.content = QColor::fromRgba(0xFF1A1F12);
        s.height = OverlayActions::buttonHeight;
        s.radius = 14;
        s.sidePadding = 22;
        return s;
    }();
    return st;
}

const style::SecondaryButton& darkButton() {
    static const style::SecondaryButton st = [] {
        style::SecondaryButton s = style::SecondaryButton::standard();
        s.background = QColor::fromRgba(0xFF1E2418);
        s.rim = QColor::fromRgba(0xFF3A4230);
        s.rimEdge = QColor::fromRgba(0x33FFFFFF);
        s.content = QColor::fromRgba(0xFFF4F1E8);
        s.height = OverlayActions::buttonHeight;
        s.sidePadding = 22;
        return s;
    }();
    return st;
}

}  // namespace

OverlayActions::OverlayActions(Action retry, const QString& secondaryLabel, Action secondary, QWidget* parent)
    : QWidget(parent) {
    if (retry) {
        retry_ = new PrimaryButton(retryLabel, std::move(retry), this, goldButton());
        retry_->setButtonHeight(buttonHeight);
        retry_->setFullWidth(false);
        retry_->setTextStyle(AppText::button());
    }
    if (secondary) {
        secondary_ = new SecondaryButton(secondaryLabel, std::move(secondary), this, darkButton());
        secondary_->setButtonHeight(buttonHeight);
        secondary_->setFullWidth(false);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Hidden by its own call, so showing the parent later does not bring up an empty row.
    if (isEmpty()) hide();
}

bool OverlayActions::isEmpty() const { return !retry_ && !secondary_; }
PrimaryButton* OverlayActions::retryButton() const { return retry_; }
SecondaryButton* OverlayActions::secondaryButton() const { return secondary_; }

QList<QWidget*> OverlayActions::buttons() const {
    QList<QWidget*> list;
    if (retry_) list.append(retry_);
    if (secondary_) list.append(secondary_);
    return list;
}

// Compares the natural widths plus one gap with the room given. Buttons 130 and 150 wide need 130
// + 10 + 150 = 290, so a width of 290 gives a row and 289 a stack.
bool OverlayActions::fitsOneRow(int width) const {
    int total = 0;
    for (QWidget* button : buttons()) total += button->sizeHint().width();
    if (buttons().size() > 1) total += spacing;
    return total <= width;
}

QSize OverlayActions::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QWidget* button : buttons()) {
        width += button->sizeHint().width();
        height = std::max(height, button->sizeHint().height());
    }
    if (buttons().size() > 1) width += spacing;
    return {width, height};
}

// The narrowest shape is the stack, so the width is that of the wider button and the height is
// what heightForWidth() gives for it.
QSize OverlayActions::minimumSizeHint() const {
    int width = 0;
    for (QWidget* button : buttons()) width = std::max(width, button->sizeHint().width());
    return {width, heightForWidth(width)};
}

int OverlayActions::heightForWidth(int width) const {
    const QList<QWidget*> list = buttons();
    if (list.isEmpty()) return 0;
    if (fitsOneRow(width)) return sizeHint().height();
    // Stacked heights plus the gaps between them: two buttons 46 high give 46 + 10 + 46 = 102.
    int height = 0;
    for (QWidget* button : list) height += button->sizeHint().height();
    return height + spacing * int(list.size() - 1);
}

void OverlayActions::resizeEvent(QResizeEvent*) { place(); }

void OverlayActions::place() {
    const QList<QWidget*> list = buttons();
    if (fitsOneRow(width())) {
        int x = (width() - sizeHint().width()) / 2;
        for (QWidget* button : list) {
            const QSize size = button->sizeHint();
            button->setGeometry(x, 0, size.width(), size.height());
            x += size.width() + spacing;
        }
        return;
    }
    int y = 0;
    for (QWidget* button : list) {
        const QSize size = button->sizeHint();
        // Capped at the widget's width, so a long label cannot stick out at the sides.
        const int w = std::min(size.width(), width());
        button->setGeometry((width() - w) / 2, y, w, size.height());
        y += size.height() + spacing;
    }
}
