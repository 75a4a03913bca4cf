#pragma once

#include <QImage>
#include <QWidget>

// A QR code of a text on a white rounded plate, drawn crisp at any size. Shows nothing for a
// text that does not fit a QR code.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal plateRadius = 14;
    static constexpr qreal platePadding = 10;

    explicit QrCodeView(const QString& text, int side, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    const QImage& code() const { return code_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QImage code_;
};
