#include "theme/surface_styles.h"

namespace style {

namespace {

template <typename Style>
const Style& standardSurface() {
    static const Style value;
    return value;
}

}  // namespace

const Card& Card::standard() { return standardSurface<Card>(); }
const SettingsGroup& SettingsGroup::standard() { return standardSurface<SettingsGroup>(); }
const BackChip& BackChip::standard() { return standardSurface<BackChip>(); }
const AlertBanner& AlertBanner::standard() { return standardSurface<AlertBanner>(); }
const ViewAllRow& ViewAllRow::standard() { return standardSurface<ViewAllRow>(); }

}  // namespace style
