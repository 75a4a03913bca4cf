/*
 * Sets upper-cased text and an optional trailing widget in one row; the text's style function
 * refers to the given style, which must outlive the label.
 */
#include "widgets/section_label.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

SectionLabel::SectionLabel(const QString& text, QWidget* trailing, std::optional<QMargins> padding, QWidget* parent,
                           const style::SectionLabel& st)
    : QWidget(parent), text_(new StyledText(text.toUpper(), [&st] { return AppText::overline().withColor(st.text); })) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding.value_or(st.padding));
    row->setSpacing(0);
    // With a trailing widget the text takes the spare width and pushes it to the end; without one,
    // a stretch does.
    row->addWidget(text_, trailing ? 1 : 0);
    if (trailing) row->addWidget(trailing);
    else row->addStretch();
}

QString SectionLabel::shownText() const { return text_->text(); }
