#pragma once

#include "models/connection_quality.h"

#include <QColor>
#include <QWidget>

#include <chrono>

class QVariantAnimation;
class StatusDot;

// The pill of the viewer panel that says how the connection is: a dot in the quality's
// on-picture colour (pulsing while reconnecting), the quality's label and the latency. It is
// drawn for the viewer's dark ground in both palettes.
class ConnectionIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int padX = 12;
    static constexpr int padY = 6;
    static constexpr qreal dotSize = 6;
    static constexpr int gap = 7;
    static constexpr std::chrono::milliseconds changeTime{200};
    static constexpr std::chrono::milliseconds pulsePeriod{500};   // each way: once a second

    ConnectionIndicator(ConnectionQuality quality, int latencyMs, QWidget* parent = nullptr);

    void set(ConnectionQuality quality, int latencyMs);
    ConnectionQuality quality() const { return quality_; }
    int latencyMs() const { return latencyMs_; }
    QString latencyText() const;
    StatusDot* dot() const { return dot_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    ConnectionQuality quality_;
    int latencyMs_;
    StatusDot* dot_;
    QColor tintFrom_;
    QColor tint_;
    QVariantAnimation* change_;
};
