#include "support/system_status.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

QWidget* systemStatusSummary(QWidget* parent) {
    return new StyledText(QStringLiteral("Not checked yet"), [] { return AppText::footnote(); }, false, parent);
}
