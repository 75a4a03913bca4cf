#include "widgets/fact_line.h"

#include "theme/app_icon.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

FactLine::FactLine(const QString& text, const IconSpec& icon, ColorRef color, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->setAlignment(Qt::AlignTop);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(new AppIcon(icon, 14, color));
    iconColumn->addStretch();
    row->addLayout(iconColumn);
    row->addWidget(new StyledText(text, [] { return AppText::bodyXs().withSize(12.5).withHeight(1.36); }, true), 1);
}
