#pragma once

#include "models/plan.h"
#include "models/region.h"
#include "util/lifetime.h"

#include <QWidget>

#include <functional>

class ChoicePill;
class PressScale;

// One selectable region with its measured latency as signal bars, read from the state's
// latencies and kept current. Without a tap action the pill is disabled: dimmed, no bar lit,
// and for screen readers one disabled node that says why the region can't be picked.
class RegionPill : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr qreal pressFactor = 0.97;
    static constexpr qreal disabledOpacity = 0.55;

    RegionPill(Region region, bool selected, Plan plan, Action onTap = {}, QWidget* parent = nullptr);

    // Updates the pill in place (a store re-reading its regions keeps its pills).
    void set(Region region, bool selected, Plan plan, Action onTap);
    void setSelected(bool selected);

    const Region& region() const { return region_; }
    bool isSelected() const { return selected_; }
    bool isPickable() const { return bool(onTap_); }
    int litBars() const;
    // What a screen reader reads: "<name>, <zone>" when pickable, else "<name>. <reason>".
    QString semanticLabel() const;
    // Why `region` can't take a phone of `plan`.
    static QString disabledReason(const Region& region, const Plan& plan);

    ChoicePill* pill() const { return pill_; }
    PressScale* press() const { return press_; }

protected:

private:
    void refresh();

    Region region_;
    bool selected_;
    Plan plan_;
    Action onTap_;
    bool following_ = false;
    PressScale* press_;
    ChoicePill* pill_ = nullptr;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
