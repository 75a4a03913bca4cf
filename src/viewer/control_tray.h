#pragma once

#include "models/connection_quality.h"
#include "models/preference_choices.h"
#include "phones/stream_sizes.h"
#include "widgets/press_scale.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ClockTimer;
class Halo;
class QGridLayout;
class Spinner;
class StreamQualityPills;
class StreamResolutionPills;
class TrayText;
struct IconSpec;

// One action of the tray's grid: a round button with its icon (a spinner while busy) and the
// label under it. Danger tiles are red, active ones in the accent; a busy tile does nothing.
class TrayTile : public PressScale {
    Q_OBJECT
public:
    static constexpr int circle = 46;
    static constexpr int icon = 20;
    static constexpr int labelGap = 6;
    static constexpr qreal pressScale = 0.94;

    struct Look {
        const IconSpec* icon = nullptr;
        QString label;
        std::optional<QString> semanticLabel;
        bool danger = false;
        bool active = false;
        bool busy = false;
    };

    TrayTile(Look look, Action action, QWidget* parent = nullptr);

    void setLook(Look look);
    const Look& look() const { return look_; }
    QString faceText() const override { return look_.label; }
    static int tileHeight();

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Look look_;
    Action action_;
    Spinner* spinner_;
};

// The connection in one framed row: the quality's dot (pulsing while it reconnects), its label,
// the latency and, off the direct path, "via relay" (orange over TCP).
class PingLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    static constexpr int dot = 7;
    static constexpr std::chrono::milliseconds pulsePeriod{1000};
    static inline const QString relayText = QStringLiteral("via relay");

    explicit PingLine(QWidget* parent = nullptr);

    void setState(int latencyMs, ConnectionQuality quality, const std::optional<QString>& path);
    // The relay text's colour while it shows.
    std::optional<QColor> relayColor() const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect dotRect() const;

    int latencyMs_ = 0;
    ConnectionQuality quality_;
    std::optional<QString> path_;
    ClockTimer* pulse_ = nullptr;
};

// The flag at the tray's top right.
class ReportButton : public PressScale {
    Q_OBJECT
public:
    static constexpr int side = 38;
    explicit ReportButton(Action action, QWidget* parent = nullptr);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override { return {side, side}; }
};

// The phone's controls in the compact main window: name and stream figures, the connection,
// quality and resolution, and a grid of actions. It shows what it is given; the viewer places
// it, slides it and applies what is picked.
class ControlTray : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    static constexpr int padding = 16;
    static constexpr int gap = 12;
    static constexpr int pillHeight = 34;
    static constexpr int radius = 22;
    static inline const QString footerText = QStringLiteral("Phone keeps running after you disconnect");
    static inline const QString helpPath = QStringLiteral("open-and-control");

    // The proxy tile: none when the switch is missing or the service lacks phone proxies.
    struct Proxy {
        std::optional<bool> on;   // none until the switch has loaded
        bool busy = false;
    };

    struct Inputs {
        QString name;
        QString streamLabel;
        int latencyMs = 0;
        ConnectionQuality quality;
        std::optional<QString> path;
        StreamQualityChoice qualityMode;
        std::optional<StreamQualityChoice> currentQuality;
        std::function<void(StreamQualityChoice)> pickQuality;
        QList<StreamSize> sizes;
        std::optional<int> streamWidth;
        std::function<void(int, int)> resolution;
        std::optional<Proxy> proxy;
        Action toggleProxy;
        Action screenshot;
        Action files;
        Action installApk;
        bool hasSound = false;
        bool muted = false;
        Action toggleSound;
        Action switchPhone;   // none: no tile
        Action renew;         // none: no tile
        Action disconnect;
        Action report;
        Action details;
        Action help;
    };

    explicit ControlTray(Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    // The tiles shown, in order.
    QList<TrayTile*> tiles() const;
    QStringList tileLabels() const;
    PingLine* pingLine() const { return ping_; }
    StreamQualityPills* qualityPills() const { return quality_; }
    StreamResolutionPills* resolutionPills() const { return resolution_; }

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    // The card's shadow fades with the card: it repaints when the fade moves.
    void fadeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<TrayTile::Look> looks() const;
    void rebuildTiles();
    void place();

    Inputs inputs_;
    TrayText* name_;
    TrayText* label_;
    ReportButton* report_;
    PingLine* ping_;
    StreamQualityPills* quality_;
    StreamResolutionPills* resolution_;
    QWidget* grid_;
    QList<TrayTile*> tiles_;
    QList<QString> tileKeys_;
    PressScale* footer_;
    PressScale* details_;
    QPointer<Halo> shadow_;
};
