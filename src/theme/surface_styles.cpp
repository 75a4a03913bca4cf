/*
 * Provides the shared default of each surface style. Styles point to one another's defaults, so
 * building one first builds those it refers to: ScreenHeader asks for BackChip, which asks for
 * Press. Function-local statics make that order work whichever is requested first.
 */
#include "theme/surface_styles.h"

namespace style {

namespace {

// Each type gets its own instantiation and so its own single static object.
template <typename Style>
const Style& standardSurface() {
    static const Style value;
    return value;
}

}  // namespace

const Card& Card::standard() { return standardSurface<Card>(); }
const SettingsGroup& SettingsGroup::standard() { return standardSurface<SettingsGroup>(); }
const SectionLabel& SectionLabel::standard() { return standardSurface<SectionLabel>(); }
const SettingsRow& SettingsRow::standard() { return standardSurface<SettingsRow>(); }
const Hairline& Hairline::standard() { return standardSurface<Hairline>(); }
const Hairline& Hairline::raised() {
    // Only the colour is replaced; the thickness keeps its default of 1.
    static const Hairline value{.color = &AppColors::border};
    return value;
}
const ScreenHeader& ScreenHeader::standard() { return standardSurface<ScreenHeader>(); }
const EmptyState& EmptyState::standard() { return standardSurface<EmptyState>(); }
const FactLine& FactLine::standard() { return standardSurface<FactLine>(); }
const AmbientGlow& AmbientGlow::standard() { return standardSurface<AmbientGlow>(); }
const BrandMark& BrandMark::standard() { return standardSurface<BrandMark>(); }
const BackChip& BackChip::standard() { return standardSurface<BackChip>(); }
const AlertBanner& AlertBanner::standard() { return standardSurface<AlertBanner>(); }
const ViewAllRow& ViewAllRow::standard() { return standardSurface<ViewAllRow>(); }
const InstallAppRow& InstallAppRow::standard() { return standardSurface<InstallAppRow>(); }

}  // namespace style
