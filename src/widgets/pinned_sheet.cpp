/*
 * Splits a sheet into a scrolling column that takes the spare height and a footer that keeps its
 * own.
 */
#include "widgets/pinned_sheet.h"

#include "widgets/app_sheet.h"
#include "widgets/fit_scroll.h"

#include <QVBoxLayout>

void fillPinnedSheet(QWidget* sheet, QWidget* column, QWidget* footer, int gap) {
    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(gap);
    // Only the scroll area has a stretch factor, so it gains or loses height before the footer
    // does.
    stack->addWidget(new FitScroll(column, body), 1);
    stack->addWidget(footer);
    auto* surface = new AppSheet(body, AppSheet::defaultPadding(), sheet);
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    sheet->setSizePolicy(policy);
}
