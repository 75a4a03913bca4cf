#pragma once

#include "widgets/press_scale.h"

#include <QWidget>

// A dark, fully rounded pill with small monospaced text over the picture (the zoom's "<n>%").
// Pointers pass through to the picture.
class FloatingLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int padX = 10;
    static constexpr int padY = 6;

    explicit FloatingLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// "Camera on" or "Microphone on" over the picture: a red dot, the label and a small cross; a
// tap turns the capture off.
class CaptureOnChip : public PressScale {
    Q_OBJECT
public:
    static constexpr int height = 28;

    CaptureOnChip(const QString& label, Action action, QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString faceText() const override { return label_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    QString label_;
};
