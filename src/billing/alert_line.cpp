/*
 * Puts an icon and a wrapping label in one row, both in the same colour, and hands the label back
 * so that a caller can change its text later.
 */
#include "billing/alert_line.h"

#include "theme/app_icon.h"
#include "theme/app_icons.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

QWidget* alertLine(const QString& text, ColorRef color, StyledText** textOut, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new AppIcon(AppIcons::exclaim, 16, color, row), 0, Qt::AlignTop);
    auto* label = new StyledText(text, [color] { return AppText::bodySm().withColor(color); }, true, row);
    layout->addWidget(label, 1);
    // Callers with a fixed text pass null.
    if (textOut) *textOut = label;
    return row;
}
