/*
 * Shows one region's latency as a row of bars, a gap and a text, and gives screen readers the same
 * as one phrase. The constructor, setRegion and changes in the session or catalogue state lead to
 * refresh, which picks one of four looks: nothing, waiting, no answer or measured. Latencies are
 * read only from the first show on, so until then a region shows as waiting.
 */
#include "widgets/region_ping.h"

#include "models/region_latency.h"
#include "state/app_scope.h"
#include "state/catalogue_area.h"
#include "theme/app_text.h"
#include "widgets/one_node.h"
#include "widgets/quality_colors.h"
#include "widgets/signal_bars.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QSpacerItem>

namespace {

const QString waitingText = QStringLiteral("…");
const QString noAnswerText = QStringLiteral("No answer");

}  // namespace

RegionPing::RegionPing(std::optional<Region> region, QWidget* parent)
    : QWidget(parent), region_(std::move(region)), bars_(new SignalBars(0)),
      text_(new StyledText(waitingText, [this] { return textStyle(); })) {
    OneNode::mark(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(bars_, 0, Qt::AlignVCenter);
    gap_ = new QSpacerItem(barsGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(gap_);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    refresh();
    // refresh runs again here because the constructor's call came while following_ was false and
    // could not look up a latency.
    AppScope::onFirstShow(this, [this] {
        following_ = true;
        AppScope::of(this, StatePart::session | StatePart::catalogue, [this] { refresh(); });
        refresh();
    });
}

void RegionPing::setRegion(std::optional<Region> region) {
    region_ = std::move(region);
    refresh();
}

QString RegionPing::text() const { return region_ ? text_->text() : QString(); }

// A hidden bar widget counts as none lit. isHidden, unlike isVisible, does not depend on the
// parents being shown.
int RegionPing::litBars() const { return bars_->isHidden() ? 0 : bars_->count(); }

AppTextStyle RegionPing::textStyle() const {
    switch (look_) {
    case Look::measured: return AppText::monoSm().withColor(color_);
    case Look::silent: return AppText::monoXs();
    case Look::waiting: break;
    }
    return AppText::monoSm();
}

// Changing a spacer's size does not reach the layout by itself, so the layout is invalidated to
// make it measure again.
void RegionPing::showGap(bool shown) {
    gap_->changeSize(shown ? barsGap : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    if (layout()) layout()->invalidate();
}

void RegionPing::refresh() {
    if (!region_) {
        // Nothing to show, and no room taken where it would stand.
        setFixedSize(0, 0);
        bars_->setVisible(false);
        text_->setVisible(false);
        OneNode::close(this, QString());
        return;
    }
    // Undoes the fixed size of 0 by 0 that a refresh without a region leaves behind, or the widget
    // would stay collapsed.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    text_->setVisible(true);
    std::optional<RegionLatency> latency;
    if (following_) {
        const auto& measured = AppScope::read(this).catalogue().regionLatency();
        if (const auto it = measured.constFind(region_->code); it != measured.cend()) latency = *it;
    }
    if (latency && latency->roundTripMs) {
        // A re-measurement keeps showing the last round trip until the new one arrives.
        const int ms = *latency->roundTripMs;
        const ColorRef color = qualityColor(*latency->quality());
        bars_->setVisible(true);
        showGap(true);
        bars_->setColor(color);
        bars_->setCount(latency->bars());
        text_->setText(QString::number(ms) + QStringLiteral(" ms"));
        look_ = Look::measured;
        color_ = color;
        text_->update();
        OneNode::close(this, region_->name + QStringLiteral(", ") + QString::number(ms) + QStringLiteral(" milliseconds"));
        return;
    }
    bars_->setVisible(false);
    bars_->setCount(0);
    showGap(false);
    // An entry without a round trip means no answer only once its measuring has ended; a region
    // with no entry yet stays waiting.
    const bool silent = latency && !latency->measuring;
    text_->setText(silent ? noAnswerText : waitingText);
    look_ = silent ? Look::silent : Look::waiting;
    text_->updateGeometry();
    text_->update();
    OneNode::close(this, region_->name + QStringLiteral(", ") + text_->text());
}
