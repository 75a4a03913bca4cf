#pragma once

#include <QScrollArea>

// A scrolling column as tall as its content, so a sheet shrinks to fit and scrolls only when
// the window leaves it less room. Whether the column fits is judged at the full width; once it
// does not, the bar shows and the column is laid out again in the narrower width beside it,
// so nothing of it hides under the bar. Inside a sheet the bar starts below the close button.
class FitScroll final : public QScrollArea {
    Q_OBJECT
public:
    explicit FitScroll(QWidget* column, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    // The column's height at `width`; a column whose height does not follow its width answers
    // with its plain height.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layColumn();
    void clearClose();
};
