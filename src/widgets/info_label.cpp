#include "widgets/info_label.h"

#include "widgets/info_mark.h"

#include <QHBoxLayout>

#include <cmath>

InfoLabel::InfoLabel(QWidget* label, const AppTextStyle& style, QWidget* parent, const style::InfoTip& st)
    : QWidget(parent), mark_(new InfoMark) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(st.labelGap);
    row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(label, 0, Qt::AlignTop);
    auto* markColumn = new QVBoxLayout;
    markColumn->setContentsMargins(0, int(std::round(markDrop(style))), 0, 0);
    markColumn->addWidget(mark_);
    markColumn->addStretch();
    row->addLayout(markColumn);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

qreal InfoLabel::markDrop(const AppTextStyle& style, qreal textScale) {
    const qreal ratio = style.height > 0 ? style.height : 1.2;
    return std::max<qreal>(0, (style.size * textScale * ratio - InfoMark::side) / 2);
}
