/*
 * Measures and paints two kinds of button for the file manager's bars, while the press behaviour
 * comes from their common base. Size hint and painting add up the same constants, so a change to
 * one has to be made in the other or the label no longer fits. Setters return early when nothing
 * changes, and ask for a new layout only where the size hint depends on the value.
 */
#include "files/file_bars.h"

#include "theme/app_colors.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "theme/icon_painter.h"
#include "theme/toolbar_styles.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal actionHeight = 30;
constexpr qreal actionRadius = 9;
constexpr qreal actionPadding = 10;
constexpr qreal actionIcon = 15;
constexpr qreal actionGap = 6;
constexpr qreal headChevron = 12;
constexpr qreal headGap = 4;

const style::ToolbarButton& barButtonStyle() { return style::ToolbarButton::standard(); }

}  // namespace

// ---- FileBarAction

FileBarAction::FileBarAction(const IconSpec& icon, const QString& label, Action onTap, Tone tone, QWidget* parent)
    : PressScale(barButtonStyle().pressFactor, parent, *barButtonStyle().press), icon_(&icon), label_(label), tone_(tone) {
    setFocusRadius(actionRadius);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSemanticLabel(label_);
    setAccessibleName(label_);
    // Has to come before the next line, which moves the handler away and leaves nothing dependable
    // to test.
    setEnabled(bool(onTap));
    setTapAction(std::move(onTap));
}

void FileBarAction::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setSemanticLabel(label);
    setAccessibleName(label);
    // The hint includes the width of the text, so a new label needs a new layout as well as a
    // repaint.
    updateGeometry();
    update();
}

// Only the look and the size change; the label stays as the name for screen readers.
void FileBarAction::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    update();
}

QSize FileBarAction::faceSizeHint() const {
    if (compact_) return {int(actionHeight), int(actionHeight)};
    const qreal text = AppText::labelStrong().advance(label_);
    // Rounded up so that the text is not cut: a label 40.3 wide gives 20 + 15 + 6 + 40.3 = 81.3,
    // hence 82.
    return {int(std::ceil(2 * actionPadding + actionIcon + actionGap + text)), int(actionHeight)};
}

void FileBarAction::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = AppColors::textPrimary();
    if (tone_ == Tone::danger) ink = AppColors::error();
    if (tone_ == Tone::filled) {
        ink = AppColors::onAccent();
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::accent());
        painter.drawRoundedRect(face, actionRadius, actionRadius);
    }
    if (compact_) {
        const QRectF icon(face.center().x() - actionIcon / 2, face.center().y() - actionIcon / 2, actionIcon, actionIcon);
        IconPainter::paint(painter, *icon_, icon, ink);
        return;
    }
    const QRectF icon(face.left() + actionPadding, face.center().y() - actionIcon / 2, actionIcon, actionIcon);
    IconPainter::paint(painter, *icon_, icon, ink);
    const AppTextStyle text = AppText::labelStrong().withColor(ink);
    const qreal x = icon.right() + actionGap;
    // In a face 82 wide starting at 0 the icon spans 10 to 25 and the text starts at 31, which
    // leaves 82 - 31 - 10 + 1 = 42 for a label of 40.3.
    text.drawLine(painter, QRectF(x, face.top(), face.right() - x - actionPadding + 1, face.height()), label_);
}

// ---- FileSortHead

FileSortHead::FileSortHead(const QString& label, Qt::Alignment align, Action onTap, QWidget* parent)
    : PressScale(barButtonStyle().pressFactor, parent, *barButtonStyle().press), label_(label), align_(align) {
    setSemanticLabel(QStringLiteral("Sort by ") + label);
    setAccessibleName(QStringLiteral("Sort by ") + label);
    setTapAction(std::move(onTap));
}

void FileSortHead::setActive(bool active, bool ascending) {
    // The direction counts too, so that the active head repaints when only its order is turned
    // round.
    if (active == active_ && ascending == ascending_) return;
    active_ = active;
    ascending_ = ascending;
    update();
}

QSize FileSortHead::faceSizeHint() const {
    const AppTextStyle text = AppText::labelXs();
    // Room for the chevron is reserved even while the head is inactive, which is why setActive()
    // can do without a new layout.
    return {int(std::ceil(text.advance(label_) + headGap + headChevron)), int(std::ceil(text.lineHeight() + 8))};
}

void FileSortHead::paintFace(QPainter& painter, const QRectF& face) {
    painter.setRenderHint(QPainter::Antialiasing);
    AppTextStyle text = AppText::labelXs();
    if (active_) text.weight = 600;
    const QColor ink = active_ ? AppColors::textPrimary() : AppColors::textMuted();
    // Counts the chevron only when it is drawn, so a right-aligned head stays flush either way. In
    // a face from 0 to 80 with a text 40 wide, the inactive text starts at 40; the active one
    // starts at 24 and its chevron fills 68 to 80.
    const qreal width = text.advance(label_) + (active_ ? headGap + headChevron : 0);
    qreal x = face.left();
    if (align_ & Qt::AlignRight) x = face.right() - width;
    text.withColor(ink).drawLine(painter, QRectF(x, face.top(), text.advance(label_) + 1, face.height()), label_);
    if (!active_) return;
    const QRectF chevron(x + text.advance(label_) + headGap, face.center().y() - headChevron / 2, headChevron, headChevron);
    IconPainter::paint(painter, ascending_ ? AppIcons::chevronUp : AppIcons::chevronDown, chevron, ink);
}
