/*
 * Holds the shared default of each indicator style, built from the header's initialisers by one
 * template.
 */
#include "theme/indicator_styles.h"

namespace style {

namespace {

template <typename Style>
const Style& standardIndicator() {
    // Each Style gets its own static, built on the first call and kept until exit, so references
    // stay valid.
    static const Style value;
    return value;
}

}  // namespace

const Spinner& Spinner::standard() { return standardIndicator<Spinner>(); }
const StatusDot& StatusDot::standard() { return standardIndicator<StatusDot>(); }
const MeterBar& MeterBar::standard() { return standardIndicator<MeterBar>(); }
const Shimmer& Shimmer::standard() { return standardIndicator<Shimmer>(); }
const SettingUpLine& SettingUpLine::standard() { return standardIndicator<SettingUpLine>(); }
const SignalBars& SignalBars::standard() { return standardIndicator<SignalBars>(); }
const ChoiceRing& ChoiceRing::standard() { return standardIndicator<ChoiceRing>(); }
const ChoicePill& ChoicePill::standard() { return standardIndicator<ChoicePill>(); }
const MetaPill& MetaPill::standard() { return standardIndicator<MetaPill>(); }
// The dot member's initialiser calls StatusDot::standard(), so the first call here builds that
// default too.
const StatusBadge& StatusBadge::standard() { return standardIndicator<StatusBadge>(); }

}  // namespace style
