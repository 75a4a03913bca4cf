#pragma once

#include "models/connection_quality.h"
#include "models/preference_choices.h"

#include <QString>

#include <functional>
#include <optional>

class AppState;
class ViewerProxySwitch;
struct RozorOdive;
class StreamInput;

// What the viewer's controls (its panel, tray and keys) may ask of the viewer. The viewer
// fills it once; each control's class sees the viewer through this and no more.
struct ViewerActions {
    using Action = std::function<void()>;
    // The one way of input to the phone.
    std::function<void(const StreamInput&)> send;
    Action screenshot, toggleSound, toggleFullscreen, rotate, paste, installApk, toggleProxy, report, disconnect,
        switchPhone, renew, details;
    std::function<void(StreamQualityChoice)> pickQuality;
    // The phone's proxy switch, made on first need; none for a phone shared with the user.
    std::function<ViewerProxySwitch*()> proxy;
};

// What the controls show of the phone and its stream, as the viewer holds it now.
struct ViewerFacts {
    const RozorOdive* phone = nullptr;   // none: nothing to show controls for
    AppState* app = nullptr;
    int latencyMs = 0;
    ConnectionQuality quality;
    bool loading = false;
    std::optional<StreamQualityChoice> gatewayQuality;
    bool fullscreen = false;
    bool hasSound = false;
    bool muted = false;
};
