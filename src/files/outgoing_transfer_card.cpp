#include "files/outgoing_transfer_card.h"

#include "theme/app_colors.h"
#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/app_card.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr QMargins cardPadding{14, 12, 14, 12};
constexpr qreal iconSize = 18;
constexpr int iconGap = 10;

}  // namespace

OutgoingTransferCard::OutgoingTransferCard(OwnershipTransfer offer, QWidget* parent)
    : QWidget(parent), offer_(std::move(offer)) {
    const QString title = QStringLiteral("Offered to ") + offer_.toWho();
    const QString countdown = offer_.countdown();
    setAccessibleName(countdown.isEmpty() ? title : title + QStringLiteral(". ") + countdown);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(iconGap);
    row->addWidget(new AppIcon(AppIcons::people, iconSize, &AppColors::accent), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new StyledText(title, [] { return AppText::labelStrong(); }, true));
    if (!countdown.isEmpty())
        texts->addWidget(new StyledText(countdown, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true));
    row->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AppCard::Options card;
    card.padding = cardPadding;
    card.face = ColorRef(&AppColors::surface1);
    card.border = ColorRef(&AppColors::border);
    layout->addWidget(new AppCard(content, card));
}
