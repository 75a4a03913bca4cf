#pragma once

#include "theme/modal_styles.h"
#include "theme/single_child_frame.h"

#include <QMarginsF>
#include <QPointer>

class Halo;
class ModalCloseButton;

// Marks the content of a sheet opened by showAppSheet, so the content can tell it is in one.
class SheetModalScope : public SingleChildFrame {
    Q_OBJECT
public:
    using SingleChildFrame::SingleChildFrame;
};

// The sheet surface: a rounded card with a border and the card shadow, holding the content
// inside `padding`, a little deeper at the top. Inside a sheet it also carries the close
// button at its top right. The content is squeezed to the height the sheet leaves it; long
// content scrolls by itself.
class AppSheet : public QWidget {
    Q_OBJECT
public:
    static QMarginsF defaultPadding() { return {20, 10, 20, 20}; }
    static QMarginsF listPadding() { return {20, 10, 20, 8}; }

    explicit AppSheet(QWidget* child, const QMarginsF& padding = defaultPadding(), QWidget* parent = nullptr,
                      const style::Sheet& st = style::Sheet::standard());

    QWidget* child() const { return child_; }
    ModalCloseButton* closeButton() const { return close_; }

    // Whether `context` lies inside a sheet opened by showAppSheet.
    static bool drawsClose(const QWidget* context);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshClose();
    void placeClose();

    const style::Sheet& st_;
    QPointer<QWidget> child_;
    ModalCloseButton* close_ = nullptr;
    QPointer<Halo> shadow_;
};
