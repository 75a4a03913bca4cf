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
        if (lines == lines_) return;
        lines_ = lines;
        updateGeometry();
    }

private:
    int lines_ = 1;
};

}  // namespace

QWidget* rowTexts(const QString& label, const QString& status, std::optional<ColorRef> statusColor) {
    const style::SettingsRow& st = style::SettingsRow::standard();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(st.statusGap);
    column->addWidget(new StyledText(label, [&st] { return AppText::labelLg().withHeight(st.labelLineHeight).withColor(st.label); }, true));
    auto* line = new StatusLine(status, [&st, statusColor] {
        const AppTextStyle style = AppText::footnote().withSize(st.statusSize);
        return statusColor ? style.withColor(statusColor->resolve()) : style;
    }, true);
    line->setWrapByLines(true);
    column->addWidget(line);
    return holder;
}
