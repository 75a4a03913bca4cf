#pragma once

#include "models/device_status.h"
#include "theme/indicator_styles.h"

#include <QWidget>

class StatusDot;

// A phone's state as a tinted pill: a status dot (pulsing while the state is on its way
// somewhere) and the state's label. Announced as the label.
class DeviceStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit DeviceStatusBadge(DeviceStatus status, QWidget* parent = nullptr,
                               const style::StatusBadge& st = style::StatusBadge::standard());

    DeviceStatus status() const { return status_; }
    void setStatus(DeviceStatus status);
    StatusDot* dot() const { return dot_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const style::StatusBadge& st_;
    DeviceStatus status_;
    StatusDot* dot_;
};
