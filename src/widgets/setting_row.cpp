#include "widgets/setting_row.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_switch.h"
#include "widgets/info_host.h"
#include "widgets/info_label.h"
#include "widgets/label_and_control.h"
#include "widgets/row_names_switch.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

SettingRow::SettingRow(const Options& options, QWidget* control, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* column = new QWidget;
    auto* labels = new QVBoxLayout(column);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(2);
    label_ = new StyledText(options.label, [this] {
        return AppText::labelLg().withColor(options_.enabled ? &AppColors::textPrimary : &AppColors::textDisabled);
    }, true);
    const bool explained = !options.info.isEmpty();
    labels->addWidget(explained ? new InfoLabel(label_, AppText::labelLg()) : static_cast<QWidget*>(label_));
    if (!options.hint.isEmpty())
        labels->addWidget(new StyledText(options.hint, [] {
            return AppText::interfaceStyle(400, 11.5, 11.5 * 1.4, &AppColors::textMuted);
        }, true));

    auto* toggle = qobject_cast<AppSwitch*>(control);
    if (toggle) {
        // One node: the switch, named by the line, with the explanation as its hint.
        toggle->setAccessibleDescription(options.info);
        control = new RowNamesSwitch(toggle);
        control->setAccessibleName(options.label);
        control->setAccessibleDescription(options.info);
        control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        control->setFixedSize(toggle->sizeHint());
    }
    line_ = new LabelAndControl(column, control);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    // A switch carries the explanation itself, so the info button is not read separately.
    layout->addWidget(explained ? new InfoHost(options.label, options.info, line_, !toggle) : static_cast<QWidget*>(line_));
}

void SettingRow::setEnabledLook(bool enabled) {
    options_.enabled = enabled;
    label_->update();
}
