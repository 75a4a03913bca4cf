/*
 * Builds a dark card from a heading, the message and a row of actions when there are any, and
 * paints its rounded ground and border itself. The height follows from the width, so sizeHint
 * settles a width first and then asks the layout for the height.
 */
#include "viewer/stream_problem_card.h"

#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "widgets/live_region.h"
#include "viewer/overlay_actions.h"
#include "viewer/preview_loading_wave.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Light on the dark card in both palettes.
AppTextStyle onCard(const AppTextStyle& style) { return OnDeviceText::onDevice(style); }

}  // namespace

// offersSaver_ must be read before actions_ moves saver away; members initialise in the order they
// are declared, so that order matters.
StreamProblemCard::StreamProblemCard(const QString& message, Action retry, Action saver, QWidget* parent)
    : QWidget(parent),
      message_(message),
      offersSaver_(bool(saver)),
      actions_(new OverlayActions(std::move(retry), saverLabel, std::move(saver))) {
    LiveRegion::mark(this, title + QStringLiteral(". ") + message);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(8);
    auto* heading = new StyledText(title, [] { return onCard(AppText::labelLg().withWeight(600)); }, true);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    auto* text = new StyledText(message, [] { return onCard(AppText::bodySm()); }, true);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    if (!actions_->isEmpty()) {
        layout->addSpacing(10);
        layout->addWidget(actions_);
    } else {
        // An empty row stays out of the layout, which would otherwise have adopted it, so the card
        // becomes its parent and frees it.
        actions_->setParent(this);
    }
    setMaximumWidth(widest);
}

QSize StreamProblemCard::sizeHint() const {
    // Kept between 300 and 360: a layout hint of 250 gives 300, one of 500 gives 360.
    const int width = std::min(widest, std::max(layout()->sizeHint().width(), 300));
    return {width, heightForWidth(width)};
}

int StreamProblemCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void StreamProblemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(card, QColor::fromRgba(preview_loading::BlocksPainter::ground));
    p.setPen(QPen(AppPalette::darkPalette().border, 1));   // the card is dark in both palettes
    p.drawPath(card);
}
