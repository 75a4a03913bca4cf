/*
 * Assembles a settings line from the inside out: label and hint in a column, the column beside its
 * control in a LabelAndControl, and an InfoHost around that when there is an explanation. An
 * AppSwitch is first wrapped so that the line names it for screen readers. The row keeps its own
 * copy of the options, which the setters compare against and update along with the widgets.
 */
#include "widgets/setting_row.h"

#include "theme/app_colors.h"
#include "theme/app_text.h"
#include "widgets/app_switch.h"
#include "widgets/info_button.h"
#include "widgets/info_host.h"
#include "widgets/info_label.h"
#include "widgets/label_and_control.h"
#include "widgets/row_names_switch.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

SettingRow::SettingRow(const Options& options, QWidget* control, QWidget* parent, const style::SettingRow& st)
    : QWidget(parent), st_(st), options_(options) {
    auto* column = new QWidget;
    auto* labels = new QVBoxLayout(column);
    labels->setContentsMargins(0, 0, 0, 0);
    labels->setSpacing(st.hintGap);
    // The colour is chosen from options_ each time the function runs, which is why
    // setEnabledLook() only has to change the flag and ask for a repaint.
    label_ = new StyledText(options.label, [this] {
        return AppText::labelLg().withColor(options_.enabled ? st_.label : st_.disabledLabel);
    }, true);
    const bool explained = !options.info.isEmpty();
    labels->addWidget(explained ? new InfoLabel(label_, AppText::labelLg()) : static_cast<QWidget*>(label_));
    // Made even when the hint is empty, so setHint() can bring it up later.
    hint_ = new StyledText(options.hint, [&st] {
        return AppText::interfaceStyle(400, st.hintSize, st.hintSize * st.hintLineHeight, st.hint);
    }, true);
    hint_->setVisible(!options.hint.isEmpty());
    labels->addWidget(hint_);

    // Null for any other control, which then goes into the line unwrapped and gets no name or
    // description here.
    auto* toggle = qobject_cast<AppSwitch*>(control);
    if (toggle) {
        // One node: the switch, named by the line, with the explanation as its hint.
        toggle->setAccessibleDescription(options.info);
        toggle_ = toggle;
        control = new RowNamesSwitch(toggle);
        described_ = control;
        control->setAccessibleName(options.label);
        control->setAccessibleDescription(options.info);
        control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The wrapper is fixed at the size the switch asks for now; a later change of that hint is
        // not followed.
        control->setFixedSize(toggle->sizeHint());
    }
    line_ = new LabelAndControl(column, control);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, st.paddingY, 0, st.paddingY);
    // A switch carries the explanation itself, so the info button is not read separately.
    if (explained) infoHost_ = new InfoHost(options.label, options.info, line_, !toggle);
    layout->addWidget(explained ? static_cast<QWidget*>(infoHost_) : static_cast<QWidget*>(line_));
}

// Changes the label's colour only; the control's own enabled state is left to the caller.
void SettingRow::setEnabledLook(bool enabled) {
    options_.enabled = enabled;
    label_->update();
}

// Without an info host there is nothing to update, so a row built with no explanation ignores
// this. The text is held in up to three places, the button, the switch and its wrapper, and they
// must change together.
void SettingRow::setInfo(const QString& info) {
    if (!infoHost_ || info == options_.info) return;
    options_.info = info;
    infoHost_->button()->setBody(info);
    if (toggle_) toggle_->setAccessibleDescription(info);
    if (described_) described_->setAccessibleDescription(info);
}

void SettingRow::setHint(const QString& hint) {
    if (hint == options_.hint) return;
    options_.hint = hint;
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
}
