#include "account/account_sheet.h"

#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/modal_route.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QVBoxLayout>

namespace AccountSheet {

QVBoxLayout* column(QWidget* column, const QString& title) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StyledText(title, [] { return AppText::headingSm(); }, true));
    return layout;
}

void wrap(QWidget* sheet, QWidget* column) {
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppSheet(column, AppSheet::defaultPadding(), sheet));
}

void close(QWidget* inside, const QVariant& value) {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    if (ModalRoute* route = ModalRoute::of(inside)) route->close(value);
}

bool open(const QWidget* inside) {
    const ModalRoute* route = inside ? ModalRoute::of(inside) : nullptr;
    return route && !route->isClosing();
}

}  // namespace AccountSheet
