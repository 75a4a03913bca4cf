#pragma once

#include "theme/toolbar_styles.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

// The slim bar at the top of a pane: leading views from the left in a strip that scrolls
// sideways when they do not fit, trailing views at the right that always keep their size. The
// bar owns its views.
class PaneToolbar : public QWidget {
    Q_OBJECT
public:
    PaneToolbar(QList<QWidget*> leading, QList<QWidget*> trailing, QWidget* parent = nullptr,
                const style::PaneToolbar& st = style::PaneToolbar::standard());
    ~PaneToolbar() override;

    const QList<QWidget*>& leading() const { return leading_; }
    const QList<QWidget*>& trailing() const { return trailing_; }
    // Views left out of the new lists are deleted; views kept keep their state.
    void setLeading(QList<QWidget*> views);
    void setTrailing(QList<QWidget*> views);

    // The sideways strip of the leading views.
    QScrollArea* leadingArea() const { return area_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fill(QHBoxLayout* row, QList<QWidget*>& current, QList<QWidget*> views, bool leading);

    const style::PaneToolbar& st_;
    QScrollArea* area_;
    QHBoxLayout* leadingRow_;
    QHBoxLayout* row_;
    QList<QWidget*> leading_;
    QList<QWidget*> trailing_;
    QMetaObject::Connection focusWatch_;
};
