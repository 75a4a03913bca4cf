/*
 * Builds the sheet around one text field and leaves the meaning of the value to the subclass,
 * through headline() and confirm(). Each edit drops the field's error and asks headline() anew,
 * while "Cancel" bypasses the subclass and closes the enclosing route itself. addBody() and
 * setLeading() first place their view and then mend the tab order.
 */
#include "widgets/picker_sheet.h"

#include "theme/app_text.h"
#include "widgets/app_sheet.h"
#include "widgets/app_text_button.h"
#include "widgets/app_text_field.h"
#include "widgets/bare_layout.h"
#include "widgets/modal_close_button.h"
#include "widgets/modal_route.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int pickerHeadlineGap = 4;
constexpr int pickerBodyGap = 16;
constexpr int pickerButtonGap = 12;

}  // namespace

PickerSheet::PickerSheet(const QString& title, const QString& fieldLabel, const QString& hint, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(title);
    auto* column = new QWidget;
    QVBoxLayout* layout = bareColumn(column);
    layout->addWidget(new StyledText(title, [] { return AppText::overline(); }));
    layout->addSpacing(pickerHeadlineGap);
    // Starts empty because headline() is pure virtual and cannot be called from this constructor;
    // a subclass that wants text before the first edit calls refreshHeadline() once its own state
    // is set.
    headline_ = new StyledText(QString(), [] { return AppText::titleSm(); }, true);
    layout->addWidget(headline_);
    layout->addSpacing(pickerBodyGap);

    AppTextField::Options options;
    options.hint = hint;
    options.label = fieldLabel;
    options.autofocus = true;
    options.onChanged = [this](const QString&) {
        field_->setError(std::nullopt);
        refreshHeadline();
    };
    options.onSubmitted = [this](const QString&) { confirm(); };
    field_ = new AppTextField(options, column);
    layout->addWidget(field_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    layout->addLayout(body_);
    layout->addSpacing(pickerBodyGap);

    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(pickerButtonGap);
    buttons_->addStretch(1);
    cancel_ = new AppTextButton(QStringLiteral("Cancel"), [this] {
        if (ModalRoute* route = ModalRoute::of(this)) route->close();
    });
    buttons_->addWidget(cancel_);
    ok_ = new AppTextButton(QStringLiteral("OK"), [this] { confirm(); });
    buttons_->addWidget(ok_);
    layout->addLayout(buttons_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    sheet_ = new AppSheet(column, AppSheet::defaultPadding(), this);
    outer->addWidget(sheet_);
}

void PickerSheet::addBody(QWidget* view) {
    body_->addWidget(view);
    keepButtonsLast(view);
}

void PickerSheet::setLeading(QWidget* control) {
    // Index 0 is before the stretch, so the control sits at the left while "Cancel" and "OK" stay
    // at the right.
    buttons_->insertWidget(0, control, 0, Qt::AlignVCenter);
    keepButtonsLast(control);
}

void PickerSheet::keepButtonsLast(QWidget* added) {
    // Each call moves its second widget to just after its first, so the links must be made front
    // to back: added, "Cancel", "OK", close button.
    QWidget::setTabOrder(added, cancel_);
    QWidget::setTabOrder(cancel_, ok_);
    if (QWidget* close = sheet_->closeButton()) QWidget::setTabOrder(ok_, close);
}

void PickerSheet::refreshHeadline() { headline_->setText(headline()); }
