#include "widgets/fact_line.h"

#include "theme/app_icon.h"
#include "theme/app_text.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

FactLine::FactLine(const QString& text, const IconSpec& icon, ColorRef color, QWidget* parent, const style::FactLine& st)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(st.gap);
    row->setAlignment(Qt::AlignTop);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, st.iconDrop, 0, 0);
    icon_ = new AppIcon(icon, st.icon, color);
    iconColumn->addWidget(icon_);
    iconColumn->addStretch();
    row->addLayout(iconColumn);
    text_ = new StyledText(text, [&st] {
        return AppText::bodyXs().withSize(st.textSize).withHeight(st.textLineHeight).withColor(st.text);
    }, true);
    row->addWidget(text_, 1);
}

QString FactLine::text() const { return text_->text(); }

void FactLine::setText(const QString& text) { text_->setText(text); }

void FactLine::setIcon(const IconSpec& icon, ColorRef color) {
    icon_->setSpec(icon);
    icon_->setColor(color);
}
