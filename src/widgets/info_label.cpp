#include "widgets/info_label.h"

#include "widgets/app_theme.h"
#include "widgets/info_mark.h"

#include <QHBoxLayout>

#include <cmath>

InfoLabel::InfoLabel(QWidget* label, const AppTextStyle& style, QWidget* parent, const style::InfoTip& st)
    : QWidget(parent), mark_(new InfoMark), style_(style), markColumn_(new QVBoxLayout) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(st.labelGap);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(label, 0, Qt::AlignTop);
    markColumn_->addWidget(mark_);
    markColumn_->addStretch();
    row->addLayout(markColumn_);
    placeMark();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

qreal InfoLabel::markDrop(const AppTextStyle& style) {
    const qreal ratio = style.height > 0 ? style.height : 1.2;
    return std::max<qreal>(0, (style.pixelSize() * ratio - InfoMark::side) / 2);
}

void InfoLabel::placeMark() { markColumn_->setContentsMargins(0, int(std::round(markDrop(style_))), 0, 0); }

bool InfoLabel::event(QEvent* event) {
    // The first line's height follows the text scale.
    if (event->type() == AppTheme::rebuildEvent()) placeMark();
    return QWidget::event(event);
}
