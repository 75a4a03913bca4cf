/*
 * Stacks a label over a status line that may wrap, and makes the parent layout follow the wrapped
 * height. The status line reports a height worked out from its current width, and a resize that
 * changes its line count asks for a new layout. Texts and colour are later replaced through set(),
 * without rebuilding the widgets.
 */
#include "billing/row_texts.h"

#include "theme/app_text.h"
#include "theme/surface_styles.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace {

// A status line that asks for the height of the lines it has at its width: the row it sits in
// sizes itself from its content's hints, not by height for width.
class StatusLine final : public StyledText {
public:
    using StyledText::StyledText;

    QSize sizeHint() const override {
        QSize hint = StyledText::sizeHint();
        // Before the first layout the width is 0 and the base hint stands, as there is no column
        // to wrap in yet.
        if (width() > 0) hint.setHeight(heightForWidth(width()));
        return hint;
    }
    QSize minimumSizeHint() const override {
        QSize hint = StyledText::minimumSizeHint();
        if (width() > 0) hint.setHeight(heightForWidth(width()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        StyledText::resizeEvent(event);
        const int lines = int(this->lines(width()).size());
        // Only a changed line count, say 1 to 2, alters the height. Stopping here otherwise keeps
        // each pixel of a resize from starting another layout pass.
        if (lines == lines_) return;
        lines_ = lines;
        updateGeometry();
    }

private:
    int lines_ = 1;
};

}  // namespace

RowTexts::RowTexts(const QString& label, const QString& status, std::optional<ColorRef> statusColor, QWidget* parent)
    : QWidget(parent), statusColor_(statusColor) {
    const style::SettingsRow& st = style::SettingsRow::standard();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(st.statusGap);
    label_ = new StyledText(label, [&st] { return AppText::labelLg().withHeight(st.labelLineHeight).withColor(st.label); }, true);
    column->addWidget(label_);
    auto* line = new StatusLine(status, [this, &st] {
        const AppTextStyle style = AppText::footnote().withSize(st.statusSize);
        return statusColor_ ? style.withColor(statusColor_->resolve()) : style;
    }, true);
    line->setWrapByLines(true);
    status_ = line;
    column->addWidget(line);
}

void RowTexts::set(const QString& label, const QString& status, std::optional<ColorRef> statusColor) {
    if (label != label_->text()) label_->setText(label);
    if (status != status_->text()) status_->setText(status);
    // The style callback reads statusColor_ when it runs, so a new colour needs only the member
    // changed and a repaint.
    if (statusColor == statusColor_) return;
    statusColor_ = statusColor;
    status_->update();
}

QString RowTexts::label() const { return label_->text(); }
QString RowTexts::status() const { return status_->text(); }
