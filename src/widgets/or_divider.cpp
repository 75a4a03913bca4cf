#include "widgets/or_divider.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/hairline.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

OrDivider::OrDivider(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new Hairline, 1, Qt::AlignVCenter);
    row->addSpacing(textGap);
    row->addWidget(new StyledText(QStringLiteral("OR"), [] { return AppText::micro().withColor(AppColors::textMuted()); }), 0,
                   Qt::AlignVCenter);
    row->addSpacing(textGap);
    row->addWidget(new Hairline, 1, Qt::AlignVCenter);
}
