/*
 * Lays out a clock icon beside a title and a wrapping message that say no region has room. The
 * constructor builds the row once; setPlan() then only swaps the two texts, which the static
 * titleFor() and messageFor() derive from the plan or its absence. The plan itself is not kept.
 */
#include "widgets/no_regions_card.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr qreal noRegionsMessageSize = 12;
constexpr qreal noRegionsLineHeight = 1.5;
constexpr int noRegionsIconDrop = 1;   // lines the clock up with the title's letters

}  // namespace

// Icon and labels are made without a parent: adding the inner layouts to the row, which already
// belongs to the card, makes them its children.
NoRegionsCard::NoRegionsCard(std::optional<Plan> plan, QWidget* parent)
    : QWidget(parent), title_(new StyledText(QString(), [] { return AppText::labelLg(); }, true)),
      message_(new StyledText(QString(), [] {
          return AppText::footnote().withSize(noRegionsMessageSize).withHeight(noRegionsLineHeight);
      }, true)) {
    message_->setWrapByLines(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, spaceAround, 0, spaceAround);
    row->setSpacing(0);
    auto* icon = new AppIcon(AppIcons::clock, iconSize, &AppColors::textSecondary);
    auto* iconBox = new QVBoxLayout;
    iconBox->setContentsMargins(0, noRegionsIconDrop, 0, 0);
    iconBox->addWidget(icon);
    // Takes the spare height, so the icon stays beside the title when the message wraps onto more
    // lines.
    iconBox->addStretch(1);
    row->addLayout(iconBox);
    row->addSpacing(iconGap);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addSpacing(messageGap);
    column->addWidget(message_);
    // The stretch gives the texts all the width the icon and its gap leave.
    row->addLayout(column, 1);
    setPlan(std::move(plan));
}

void NoRegionsCard::setPlan(std::optional<Plan> plan) {
    title_->setText(titleFor(plan));
    message_->setText(messageFor(plan));
}

QString NoRegionsCard::title() const { return title_->text(); }
QString NoRegionsCard::message() const { return message_->text(); }

QString NoRegionsCard::titleFor(const std::optional<Plan>& plan) {
    // No plan means that nothing at all can be created, so the text names none.
    if (!plan) return QStringLiteral("Device creation is temporarily unavailable");
    return plan->name + QStringLiteral(" is out of stock right now");
}

QString NoRegionsCard::messageFor(const std::optional<Plan>& plan) {
    if (!plan) {
        return QStringLiteral("No region has servers right now. Check back soon; new capacity appears here automatically.");
    }
    return QStringLiteral("No region has room for a ") + plan->name +
           QStringLiteral(" at the moment. Another plan may be in stock, or check back soon; new capacity appears here "
                          "automatically.");
}
