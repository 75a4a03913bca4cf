#pragma once

#include <QWidget>

#include <chrono>

class QVBoxLayout;

namespace SystemStatus {
constexpr qreal dotSize = 6;
constexpr std::chrono::milliseconds pulsePeriod{1400};
constexpr int dotGap = 7;
inline const QString normal = QStringLiteral("All systems normal");
inline const QString note =
    QStringLiteral("Streaming, provisioning and file transfer are reported separately when any of them is degraded.");
}  // namespace SystemStatus

// The one-line summary of how the service is: a pulsing dot and "All systems normal". The
// client has no live status feed, so it always reads the same.
QWidget* systemStatusSummary(QWidget* parent = nullptr);

// Every region of the catalogue, in its order, with "Normal" or "No servers", and the note on
// what is reported elsewhere.
class SystemStatusList : public QWidget {
    Q_OBJECT
public:
    explicit SystemStatusList(QWidget* parent = nullptr);

protected:

private:
    void refresh();

    QString shown_;   // what the group shows: rebuilt only when it changes
    QVBoxLayout* groupSlot_;
    QWidget* group_ = nullptr;
};
