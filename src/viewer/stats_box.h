#pragma once

#include "models/connection_quality.h"

#include <QStringList>
#include <QWidget>

// The stream's figures over the picture: lines of small monospaced text in the quality's
// on-picture colour on a dark box. Pointers pass through to the picture.
class StatsBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int padX = 8;
    static constexpr int padY = 4;
    static constexpr qreal radius = 8;
    static constexpr qreal groundAlpha = 0.7;

    explicit StatsBox(QWidget* parent = nullptr);

    // Resizes to the lines; repaints only when they or the colour changed.
    void setLines(const QStringList& lines, ConnectionQuality quality);
    const QStringList& lines() const { return lines_; }
    ConnectionQuality quality() const { return quality_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
    ConnectionQuality quality_;
};
