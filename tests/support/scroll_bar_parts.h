#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

// The option a scroll bar's style is asked with for `bar` as it stands.
inline QStyleOptionSlider scrollBarOption(const QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    return option;
}

// Where the bar's style puts `part` (its track, thumb or step buttons) in the bar.
inline QRect scrollBarPart(const QScrollBar* bar, QStyle::SubControl part) {
    const QStyleOptionSlider option = scrollBarOption(bar);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}
