#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

// A text a screen shows cut where it is not meant to be.
struct CutText {
    QString text;
    QString widget;   // the class of the widget that shows it, with the classes of its parents
    QString how;      // "cut with an ellipsis", "needs 40 px of height, has 20", …

    bool operator==(const CutText&) const = default;
};

// The gallery's check of cut text. A window is grabbed while every line the design system's
// text styles cut is noted (names elided by design aside); then its shown labels are measured
// against their boxes: a wrapped text needs its height, a one-line label its width and height.
namespace gallery {

struct Look {
    QImage picture;
    QList<CutText> cuts;
};

Look lookAt(QWidget& window);

// "StyledText in RenewalCard in DevicesPane": the widget's class and those of the nearest
// parents that are the program's own.
QString widgetPath(const QWidget* widget);

}  // namespace gallery
