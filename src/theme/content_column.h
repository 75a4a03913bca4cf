#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

// Lays its child out at the top centre of the space it is given, no wider than the maximum
// (420 for forms, 960 or 1280 for wide content). The child keeps its own height, or fills
// the height when it expands vertically.
class ContentColumn : public QWidget {
    Q_OBJECT
public:
    ContentColumn(qreal maxWidth, QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);   // the old child is deleted
    QWidget* child() const { return child_; }
    qreal maxWidth() const { return maxWidth_; }
    void setMaxWidth(qreal maxWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int childWidth(int available) const;
    void place();
    void followHeightForWidth();

    qreal maxWidth_;
    QPointer<QWidget> child_;
};

// The column a pushed page of rows and fields keeps to on a wide window.
inline constexpr qreal pageColumnWidth = 760;

// A form column of `child`, at most `maxWidth` wide, scrolling vertically in the returned area
// over the page's own background.
QScrollArea* scrollingColumn(qreal maxWidth, QWidget* child, QWidget* parent);
// `body` scrolling vertically, full width, over whatever lies behind it.
QScrollArea* clearScroll(QWidget* body);
// Puts `body` in `scroll` with the ground behind showing through. QScrollArea::setWidget turns
// the body's own fill on, which paints the window's colour over a sidebar's or a sheet's.
void setClearWidget(QScrollArea* scroll, QWidget* body);
