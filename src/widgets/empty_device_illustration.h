#pragma once

#include <QWidget>

// The picture of empty states where the account has no phones: two faint phones tilted
// behind a front phone that carries the broadcast glyph. Drawn in the palette's surfaces.
class EmptyDeviceIllustration : public QWidget {
    Q_OBJECT
public:
    explicit EmptyDeviceIllustration(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {150, 170}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
