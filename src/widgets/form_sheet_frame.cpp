#include "widgets/form_sheet_frame.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/bare_layout.h"
#include "widgets/pinned_sheet.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int formHeadingRoom = 36;   // the sheet's close button sits there

}  // namespace

FormSheetFrame::FormSheetFrame(const QString& title, const QString& intro) : column_(new QWidget) {
    rows_ = bareColumn(column_);
    rows_->setSpacing(gap);
    auto* heading = new QWidget(column_);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, formHeadingRoom, 0);
    headingRow->addWidget(new StyledText(title, [] { return AppText::titleXs(); }, true, heading));
    rows_->addWidget(heading);
    rows_->addWidget(new StyledText(intro, [] { return AppText::bodySm().withColor(&AppColors::textSecondary); }, true, column_));
}

void FormSheetFrame::finish(QWidget* sheet) {
    rows_->addStretch(1);
    auto* foot = new QWidget;
    QVBoxLayout* footLayout = bareColumn(foot);
    footLayout->setSpacing(gap);
    for (QWidget* view : std::as_const(foot_)) footLayout->addWidget(view);
    fillPinnedSheet(sheet, column_, foot, gap);
}
