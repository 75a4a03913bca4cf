/*
 * Paints a rounded, bordered sheet around a child widget and, while it lies under a
 * SheetModalScope, keeps a close button over its top right corner. Showing or reparenting the
 * sheet checks the scope again through refreshClose, and a resize moves the button. The shadow is
 * added at the first show that finds a parent.
 */
#include "widgets/app_sheet.h"

#include "theme/app_colors.h"
#include "theme/shadows.h"
#include "widgets/halo.h"
#include "widgets/modal_close_button.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

AppSheet::AppSheet(QWidget* child, const QMarginsF& padding, QWidget* parent, const style::Sheet& st)
    : QWidget(parent), st_(st), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding.toMargins() + QMargins(0, int(st.topExtra), 0, 0));   // room under the close button
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refreshClose();
}

bool AppSheet::drawsClose(const QWidget* context) { return nearestAncestor<SheetModalScope>(context) != nullptr; }

bool AppSheet::event(QEvent* event) {
    // A sheet built inside a parentless wrapper learns it is in a sheet only when shown there.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) refreshClose();
    if (event->type() == QEvent::Show && !shadow_ && parentWidget()) {
        shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(Shadows::card()),
                           [this](QPainter& painter, const QRectF& target) {
                               Shadows::paint(painter, Shadows::card(), target, st_.radius);
                           });
        shadow_->setWanted(true);
    }
    return QWidget::event(event);
}

void AppSheet::refreshClose() {
    const bool wanted = drawsClose(this);
    // This runs on each show and parent change, so it acts only when the button's presence no
    // longer matches the scope.
    if (wanted == (close_ != nullptr)) return;
    if (wanted) {
        close_ = new ModalCloseButton(QStringLiteral("Close"), {}, this, st_.close);
        // A child added to a sheet that is already visible stays hidden until it is shown.
        close_->show();
        placeClose();
    } else {
        delete close_;
        close_ = nullptr;
    }
}

void AppSheet::placeClose() {
    if (!close_) return;
    const QSize size = close_->sizeHint();
    // The face, not the wider tap area, keeps its inset from the corner.
    const qreal box = st_.close.boxSize;
    // For a sheet 500 wide, an inset of 12, a box of 32 and a hint of 40, grow is 4 and the button
    // goes to 452, 8; a face centred in it ends at 488, 12 from the edge.
    const qreal grow = (size.width() - box) / 2;
    close_->setGeometry(int(width() - st_.closeInset - box - grow), int(st_.closeInset - grow),
                        size.width(), size.height());
    close_->raise();
}

void AppSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeClose();
}

void AppSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this half-border inset, the outer half of the stroke would be cut off at the
    // widget's edge.
    const qreal half = st_.borderWidth / 2;
    painter.setPen(QPen(st_.border.resolve(), st_.borderWidth));
    painter.setBrush(st_.surface.resolve());
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), st_.radius - half, st_.radius - half);
}
