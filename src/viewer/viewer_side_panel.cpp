/*
 * Keeps at most one stack of pages per side in a fixed slot and shows at most one, so switching
 * sides only changes visibility while a new key builds a new stack. keep() fills or empties a slot
 * and showOnly() picks the visible one; either may come first, because shown_ holds the choice for
 * stacks built later. The stacks start to the right of a one-pixel divider that paintEvent()
 * draws.
 */
#include "viewer/viewer_side_panel.h"

#include "theme/app_colors.h"
#include "theme/shadows.h"
#include "widgets/halo.h"

#include <QPainter>

ViewerSidePanel::ViewerSidePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("side-focus"));
    setAccessibleName(QStringLiteral("Viewer side panel"));
    // A press on the panel's bare ground keeps the keys there instead of handing them back.
    setFocusPolicy(Qt::ClickFocus);
}

void ViewerSidePanel::keep(ViewerSide side, const std::optional<QString>& key, const SidePanelPages::Builder& root,
                           const std::function<void()>& onClose) {
    Page& page = at(side);
    // An unchanged key keeps its stack. If that stack was deleted elsewhere, the QPointer reads
    // null and the same key builds it again.
    if (page.key == key && (page.pages || !key)) return;
    // The page may be running its own close: it goes from view now and is deleted later.
    if (page.pages) {
        page.pages->hide();
        page.pages->deleteLater();
    }
    // deleteLater() leaves the QPointer set until the event loop runs, so it is cleared by hand.
    page.pages = nullptr;
    page.key = key;
    if (!key) return;
    page.pages = new SidePanelPages(root, onClose, false, this);
    page.pages->setObjectName(*key);
    page.pages->setGeometry(lineWidth, 0, std::max(0, width() - lineWidth), height());
    page.pages->setVisible(shown_ == side);
}

void ViewerSidePanel::showOnly(std::optional<ViewerSide> side) {
    shown_ = side;
    for (const ViewerSide each : {ViewerSide::files, ViewerSide::settings}) {
        if (SidePanelPages* pages = at(each).pages) pages->setVisible(side == each);
    }
}

SidePanelPages* ViewerSidePanel::pages(ViewerSide side) const { return at(side).pages; }

std::optional<QString> ViewerSidePanel::key(ViewerSide side) const { return at(side).key; }

void ViewerSidePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without a parent no shadow is made, and the next show tries again.
    if (!shadow_ && parentWidget()) {
        const QList<BoxShadow> card = Shadows::card();
        shadow_ = new Halo(this, Halo::Layer::below, Shadows::extent(card),
                           [](QPainter& painter, const QRectF& target) { Shadows::paint(painter, Shadows::card(), target, 0); });
    }
    if (shadow_) shadow_->setWanted(true);
}

void ViewerSidePanel::resizeEvent(QResizeEvent*) {
    for (const Page& page : pages_) {
        if (page.pages) page.pages->setGeometry(lineWidth, 0, std::max(0, width() - lineWidth), height());
    }
}

void ViewerSidePanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), AppColors::surface1());
    p.fillRect(QRect(0, 0, lineWidth, height()), AppColors::divider());
}
