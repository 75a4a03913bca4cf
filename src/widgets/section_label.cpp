#include "widgets/section_label.h"

#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>

SectionLabel::SectionLabel(const QString& text, QWidget* trailing, QMargins padding, QWidget* parent)
    : QWidget(parent), text_(new StyledText(text.toUpper(), [] { return AppText::overline(); })) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(0);
    row->addWidget(text_, trailing ? 1 : 0);
    if (trailing) row->addWidget(trailing);
    else row->addStretch();
}

QString SectionLabel::shownText() const { return text_->text(); }
