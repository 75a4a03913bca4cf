#include "account/account_sheet.h"

#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_route.h"
#include "widgets/styled_text.h"

#include <QApplication>
#include <QEvent>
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

namespace {

// Focuses the field the first time it is shown with its sheet settled: the route takes the
// focus as it attaches, and while it fades in its cards are hidden (a hidden field takes no
// focus), so each show tries once the loop has turned.
class FocusOnShow final : public QObject {
public:
    explicit FocusOnShow(AppTextField* field) : QObject(field), field_(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && event->type() == QEvent::Show) {
            QMetaObject::invokeMethod(this, [this] { tryFocus(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void tryFocus() {
        if (!open(field_) || !field_->isVisible()) return;
        field_->editor()->setFocus(Qt::OtherFocusReason);
        deleteLater();
    }

    AppTextField* field_;
};

}  // namespace

void focusWhenShown(AppTextField* field) { new FocusOnShow(field); }

}  // namespace AccountSheet
