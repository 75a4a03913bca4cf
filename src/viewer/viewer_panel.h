#pragma once

#include "models/connection_quality.h"
#include "models/preference_choices.h"
#include "phones/stream_sizes.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ConnectionIndicator;
class PanelAction;
class PressScale;
class QScrollArea;
class RailDot;
class RailIcon;
class StreamQualityPills;
class StreamResolutionPills;
class StyledText;
class ViewerProxySwitch;

// The column of viewer actions at the right of a wide viewer: the phone, the connection and
// every action in labelled rows (320 wide), or, folded in a phone window, a rail of icon
// buttons (56 wide). It keeps no viewer state: everything arrives in its inputs and every
// action calls back. It keeps the dark on-device look in both palettes.
class ViewerPanel final : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    static constexpr int wideWidth = 320;
    static constexpr int railWidth = 56;
    static constexpr int pillHeight = 32;
    // The folded rail's first button, which opens the panel.
    static inline const QString showControlsKey = QStringLiteral("showControls");
    static inline const QString hintText =
        QStringLiteral("Type on your own keyboard and it reaches the phone. The wheel scrolls it, and right-click is a long press.");

    struct Inputs {
        QString name;
        QString model;
        QString codeLabel;
        QString androidLabel;
        int latencyMs = 0;
        ConnectionQuality quality;
        bool fullscreen = false;
        bool compact = false;
        bool filesOpen = false;
        bool settingsOpen = false;
        bool hasSound = false;
        bool muted = false;
        StreamQualityChoice qualityMode;
        std::optional<StreamQualityChoice> currentQuality;
        QList<StreamSize> sizes;
        std::optional<int> streamWidth;
        QPointer<ViewerProxySwitch> proxy;

        Action volumeUp, volumeDown, toggleSound, rotate, toggleFullscreen, paste, screenshot, files, installApk;
        std::function<void(StreamQualityChoice)> pickQuality;
        std::function<void(int shortSide, int longSide)> pickResolution;
        Action toggleProxy, settings, report, disconnect;
        Action switchPhone, renew, hideControls, showControls;   // optional
    };

    explicit ViewerPanel(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    // The proxy row's label for screen readers: "Proxy" until read, then "Proxy: On" or "Off".
    static QString proxyLabel(const ViewerProxySwitch* proxy);
    // The facts line: model (when known), code label, Android label.
    static QString factsOf(const Inputs& inputs);
    // The rail dot's tooltip: the quality, and " · <ms> ms" from 1 ms on.
    static QString railDotTip(ConnectionQuality quality, int latencyMs);

    // What is shown, for the viewer and its tests: rows or rail icons by label, in order.
    QList<PanelAction*> rows() const;
    QList<RailIcon*> railIcons() const;
    PanelAction* row(const QString& key) const;
    RailIcon* railIcon(const QString& key) const;
    RailDot* railDot() const { return dot_; }
    StreamQualityPills* qualityPills() const { return qualityPills_; }
    StreamResolutionPills* resolutionPills() const { return resolutionPills_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry;
    QList<Entry> entries() const;
    QStringList shape() const;
    void rebuild();
    void refreshEntries(const QList<Entry>& list);
    void buildWide(const QList<Entry>& list);
    void buildRail(const QList<Entry>& list);

    Inputs inputs_;
    QStringList shape_;
    QPointer<QScrollArea> scroll_;
    QHash<QString, PanelAction*> rows_;
    QHash<QString, RailIcon*> icons_;
    QStringList order_;
    StyledText* name_ = nullptr;
    StyledText* facts_ = nullptr;
    ConnectionIndicator* indicator_ = nullptr;
    StreamQualityPills* qualityPills_ = nullptr;
    StreamResolutionPills* resolutionPills_ = nullptr;
    RailDot* dot_ = nullptr;
};
