/*
 * Shows one region as a selectable pill with signal bars, wrapped in a PressScale. The inputs are
 * stored first, and refresh() then derives bars, dimming, tap and spoken label from them, so that
 * these stay in step. After the first show, session and catalogue changes also lead to refresh().
 */
#include "widgets/region_pill.h"

#include "models/region_latency.h"
#include "state/app_scope.h"
#include "state/catalogue_area.h"
#include "widgets/choice_pill.h"
#include "widgets/one_node.h"
#include "widgets/press_scale.h"
#include "widgets/quality_colors.h"
#include "widgets/signal_bars.h"

#include <QHBoxLayout>

namespace {

constexpr qreal pillFocusRadius = 99;

}  // namespace

RegionPill::RegionPill(Region region, bool selected, Plan plan, Action onTap, QWidget* parent)
    : QWidget(parent), region_(std::move(region)), selected_(selected), plan_(std::move(plan)), onTap_(std::move(onTap)),
      press_(new PressScale(pressFactor)) {
    OneNode::mark(this);
    pill_ = new ChoicePill(selected_, region_.name, 0, !onTap_);
    press_->setContent(pill_);
    press_->setFocusRadius(pillFocusRadius);
    press_->setInMutuallyExclusiveGroup(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding press_ to the layout also makes this widget its parent; it was created without one.
    layout->addWidget(press_);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    refresh();
    // Until the first show, following_ keeps refresh() from reading the app's state and the bars
    // stay at 0. The refresh at the end brings in the latency that the constructor's call left
    // out.
    AppScope::onFirstShow(this, [this] {
        following_ = true;
        AppScope::of(this, StatePart::session | StatePart::catalogue, [this] { refresh(); });
        refresh();
    });
}

void RegionPill::set(Region region, bool selected, Plan plan, Action onTap) {
    region_ = std::move(region);
    selected_ = selected;
    plan_ = std::move(plan);
    onTap_ = std::move(onTap);
    pill_->setLabel(region_.name);
    refresh();
}

void RegionPill::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    refresh();
}

int RegionPill::litBars() const { return pill_->signalBars()->count(); }

// With the name Paris and the zone Europe this gives "Paris, Europe" when pickable; when
// unavailable without a message, "Paris. No servers available right now".
QString RegionPill::semanticLabel() const {
    if (isPickable()) return region_.name + QStringLiteral(", ") + region_.zone;
    return region_.name + QStringLiteral(". ") + disabledReason(region_, plan_);
}

QString RegionPill::disabledReason(const Region& region, const Plan& plan) {
    if (region.available) return region.outOfStockText(plan);
    // Trimmed first, so a message of blanks only also gives way to the default text.
    const QString message = region.unavailableMessage.value_or(QString()).trimmed();
    return message.isEmpty() ? QStringLiteral("No servers available right now") : message;
}

void RegionPill::refresh() {
    const bool pickable = isPickable();
    std::optional<RegionLatency> latency;
    if (following_) {
        const auto& measured = AppScope::read(this).catalogue().regionLatency();
        if (const auto it = measured.constFind(region_.code); it != measured.cend()) latency = *it;
    }
    SignalBars* bars = pill_->signalBars();
    const std::optional<ConnectionQuality> quality = latency ? latency->quality() : std::nullopt;
    // A latency without a grade is treated like none: no bars are lit, and the colour stays as it
    // was.
    if (pickable && quality) {
        bars->setColor(qualityColor(*quality));
        bars->setCount(latency->bars());
    } else {
        bars->setCount(0);
    }
    pill_->setSelected(selected_);
    pill_->setDimmed(!pickable);
    if (pickable) {
        // onTap_ is read when the tap happens, not captured here, and the wrapper ties the
        // callback to life_.
        press_->setTapAction(life_.guard([this] {
            if (!onTap_) return;
            const Action action = onTap_;   // the action may replace or delete us
            action();
        }));
        press_->setSelected(selected_);
        press_->setSemanticLabel(semanticLabel());
        press_->setSemantics(true);
        OneNode::open(this);
    } else {
        press_->setTapAction({});
        press_->setSelected(std::nullopt);
        // Only one of the two speaks for the region: with press_ silenced, the label and the
        // reason go to OneNode on this widget, and the branch above does the reverse.
        press_->setSemantics(false);
        OneNode::close(this, semanticLabel(), true);
    }
    press_->setFaceOpacity(pickable ? 1 : disabledOpacity);
}
