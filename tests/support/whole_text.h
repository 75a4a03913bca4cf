#pragma once

#include "widgets/styled_text.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

// Whether a text shows whole where it stands: on one line it is no wider than its box; wrapped,
// its lines hold every word, none wider than the box, and its box is tall enough for them all.
// With `within`, every widget from the text up to that one holds the text's box too, so no
// parent clips it.
inline ::testing::AssertionResult shownWhole(const StyledText* text, const QWidget* within = nullptr) {
    if (!text) return ::testing::AssertionFailure() << "no text";
    const QString name = text->text();
    const AppTextStyle style = text->textStyle();
    const int width = text->width();
    const qreal lineHeight = style.lineHeight();
    QStringList lines;
    if (text->hasHeightForWidth()) {
        lines = text->lines(width);
        if (lines.join(u' ').simplified() != name.simplified())
            return ::testing::AssertionFailure() << "\"" << name.toStdString() << "\" lays out as \""
                                                 << lines.join(u'|').toStdString() << "\"";
    } else {
        lines = {name};
    }
    for (const QString& line : std::as_const(lines))
        if (std::ceil(style.advance(line)) > width)
            return ::testing::AssertionFailure() << "\"" << line.toStdString() << "\" needs " << style.advance(line)
                                                 << " px, its box is " << width;
    if (text->height() + 0.5 < lines.size() * lineHeight)
        return ::testing::AssertionFailure() << "\"" << name.toStdString() << "\" needs " << lines.size() << " lines of "
                                             << lineHeight << " px, its box is " << text->height() << " high";
    for (const QWidget* at = text; within && at && at != within; at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        if (!parent) break;
        const QRect box(text->mapTo(parent, QPoint(0, 0)), text->size());
        if (!parent->rect().contains(box))
            return ::testing::AssertionFailure() << "\"" << name.toStdString() << "\" at " << box.x() << "," << box.y()
                                                 << " " << box.width() << "x" << box.height() << " is clipped by a "
                                                 << parent->metaObject()->className() << " of " << parent->width()
                                                 << "x" << parent->height();
    }
    return ::testing::AssertionSuccess();
}
