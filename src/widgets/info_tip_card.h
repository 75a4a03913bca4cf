#pragma once

#include "theme/info_tip_style.h"

#include <QPointer>
#include <QWidget>

class InfoButton;
class QVariantAnimation;

// The card of an info tip, in the overlay: the title over the explanation. It takes the clicks
// that land on it and tells its button when the pointer enters or leaves it.
class InfoTipCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 320;
    static constexpr int edge = 12;   // kept free along the overlay's sides

    InfoTipCard(const QString& title, const QString& body, InfoButton* button, QWidget* overlay,
                const style::InfoTip& st = style::InfoTip::standard());

    // Where a card of `card` size goes for a button at `anchor` in an overlay of `overlay`
    // size with the window's paddings: under the button, else above it, else as low as fits.
    static QPoint placement(const QSize& overlay, const QRect& anchor, const QSize& card, int top = 0, int bottom = 0);
    // The card's size for the overlay's size.
    QSize cardSize(const QSize& overlay, int top = 0, int bottom = 0) const;

    void place(const QRect& anchor);
    qreal opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const style::InfoTip& st_;
    QString title_;
    QString body_;
    QPointer<InfoButton> button_;
    qreal opacity_ = 1;
    int margin_;
};
