#pragma once

#include "theme/toolbar_styles.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

// The slim bar at the top of a pane: leading views from the left in a strip that scrolls
// sideways when they do not fit, trailing views at the right that always keep their size (each
// is held at its preferred width). The bar owns its views and puts them in the Tab order where
// it stands, leading ones first.
class PaneToolbar : public QWidget {
    Q_OBJECT
public:
    PaneToolbar(QList<QWidget*> leading, QList<QWidget*> trailing, QWidget* parent = nullptr,
                const style::PaneToolbar& st = style::PaneToolbar::standard());
    ~PaneToolbar() override;

    // The views still alive; one deleted by its owner drops out.
    QList<QWidget*> leading() const;
    QList<QWidget*> trailing() const;
    // Views in neither group afterwards are deleted; views kept keep their state, and a view
    // given to the other group moves there.
    void setLeading(QList<QWidget*> views);
    void setTrailing(QList<QWidget*> views);

    // The sideways strip of the leading views.
    QScrollArea* leadingArea() const { return area_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fill(QList<QWidget*> leading, QList<QWidget*> trailing);
    void dropGone();

    const style::PaneToolbar& st_;
    QScrollArea* area_;
    QHBoxLayout* leadingRow_;
    QHBoxLayout* row_;
    QList<QPointer<QWidget>> leading_;
    QList<QPointer<QWidget>> trailing_;
    QMetaObject::Connection focusWatch_;
};
