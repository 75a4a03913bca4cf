#pragma once

#include "theme/toolbar_styles.h"

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// Pins a toolbar above a scrolling view: the content sits in a band exactly as high as a pane
// toolbar, across the full width, and stays there whatever the view below scrolls to. Any
// scroll area will do (an item view as well as a plain scroll area). Owns both.
class SliverPinnedToolbar : public QWidget {
    Q_OBJECT
public:
    SliverPinnedToolbar(QWidget* content, QAbstractScrollArea* area, QWidget* parent = nullptr,
                        const style::PaneToolbar& st = style::PaneToolbar::standard());

    int extent() const { return st_.height; }
    QWidget* content() const { return content_; }
    // The same content again changes nothing; another one takes the old one's place, which is
    // deleted.
    void setContent(QWidget* content);
    QAbstractScrollArea* area() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    const style::PaneToolbar& st_;
    QPointer<QWidget> content_;
    QPointer<QAbstractScrollArea> area_;
};
