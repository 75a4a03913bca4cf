#pragma once

#include <QVBoxLayout>

// A column with no margins or spacing of its own, on `holder`: its rows bring their gaps.
inline QVBoxLayout* bareColumn(QWidget* holder) {
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// A bare column added at the end of `column`, a place whose content is swapped as it changes.
inline QVBoxLayout* bareSlot(QVBoxLayout* column) {
    auto* slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(0);
    column->addLayout(slot);
    return slot;
}

// `child` in a holder of its own with `margins` around it: the gaps go and come with the holder.
inline QWidget* padded(QWidget* child, const QMargins& margins) {
    auto* holder = new QWidget;
    bareColumn(holder)->setContentsMargins(margins);
    holder->layout()->addWidget(child);
    return holder;
}
