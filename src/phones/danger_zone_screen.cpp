/*
 * Lays out a phone's page as a scrolling column of header, DangerGroup and closing note, over a
 * background it paints itself. The widgets are built once in the constructor; rebuild runs on the
 * first show and again when the session or the phones change, and just shows or hides the body and
 * refreshes the subtitle. The group follows the same record by itself.
 */
#include "phones/danger_zone_screen.h"

#include "phones/danger_group.h"
#include "state/app_scope.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "theme/content_column.h"
#include "widgets/navigator.h"
#include "widgets/screen_header.h"
#include "widgets/side_panel.h"
#include "widgets/styled_text.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QMargins dangerListMargins{20, 8, 20, 32};
constexpr int dangerSectionGap = 20;

}  // namespace

DangerZoneScreen::DangerZoneScreen(const QString& deviceId, QWidget* parent) : QWidget(parent), deviceId_(deviceId) {
    setAccessibleName(title);
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(dangerListMargins);
    column->setSpacing(0);
    header_ = new ScreenHeader(
        {.title = title, .subtitle = {}, .onBack = SidePanel::back(this), .trailing = nullptr, .titleStyle = std::nullopt});
    column->addWidget(header_);
    column->addSpacing(dangerSectionGap);
    column->addWidget(new DangerGroup(deviceId_));
    column->addSpacing(dangerSectionGap);
    column->addWidget(new StyledText(note, [] { return AppText::bodySm().withColor(&AppColors::textMuted); }, true));
    // The stretch takes the spare height, so in a tall window the content stays at the top.
    column->addStretch(1);

    auto* scroll = clearScroll(body_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    AppScope::onFirstShow(this, [this] {
        AppScope::of(this, StatePart::session | StatePart::phones, [this] { rebuild(); });
        rebuild();
    });
}

void DangerZoneScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::pageOf(this));
}

void DangerZoneScreen::rebuild() {
    const RozorOdive* phone = AppScope::read(this).phones().deviceOrNull(deviceId_);
    // The body is hidden, not the page: without its phone the page still paints its background,
    // and the header keeps its last subtitle.
    body_->setVisible(phone != nullptr);
    if (!phone) return;
    header_->setSubtitle(phone->name + QStringLiteral(" · ") + phone->deviceCode);
}
