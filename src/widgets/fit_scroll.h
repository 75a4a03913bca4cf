#pragma once

#include <QScrollArea>

// A scrolling column as tall as its content, so a sheet shrinks to fit and scrolls only when
// the window leaves it less room.
class FitScroll final : public QScrollArea {
    Q_OBJECT
public:
    explicit FitScroll(QWidget* column, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    // A column whose height does not follow its width answers with its plain height.
    int heightForWidth(int width) const override {
        const int height = widget()->heightForWidth(width);
        return height >= 0 ? height : widget()->sizeHint().height();
    }
    QSize sizeHint() const override { return widget()->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitBar();
};
