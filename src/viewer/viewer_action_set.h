#pragma once

#include "models/preference_choices.h"
#include "state/screen_action.h"
#include "util/lifetime.h"
#include "viewer/viewer_controls.h"
#include "widgets/haptics.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class ModalRoute;
class PhoneStream;
class QWidget;
class StreamInput;
class ViewerProxySwitch;
struct RozorOdive;
struct ToastOptions;

// What the viewer's controls run: the screenshot, the quality, switching phones, renewing, the
// phone's proxy switch (made on first need), reporting a problem, the phone's details and
// installing an APK; and the `ViewerActions` handed to the panel, the tray and the keys, where
// the viewer's own steps (input, sound, full screen, rotation, paste, leaving) come through
// hooks. Its sheets and pages open over the viewer; dispose() ends the proxy switch's work.
class ViewerActionSet : public QObject {
public:
    struct Hooks {
        // Whether the viewer still shows the phone: nothing starts or shows after it left.
        std::function<bool()> mounted;
        // None before the viewer stands under the application state.
        std::function<AppState*()> app;
        std::function<const RozorOdive*()> phone;
        std::function<void()> changed;
        std::function<void(const QString&, ToastOptions)> toast;
        std::function<void(HapticImpact)> tick;
        std::function<void(std::optional<QString>)> openFiles;
        std::function<void()> closeTray;
        // The phone's PNG frame on screen, when it streams PNGs.
        std::function<std::optional<QByteArray>()> pngFrame;
        // The viewer's own steps, as the controls reach them.
        std::function<void(const StreamInput&)> send;
        ViewerActions::Action toggleSound, toggleFullscreen, rotate, paste, leave;
    };

    ViewerActionSet(QString deviceId, PhoneStream& stream, Hooks hooks, QWidget* viewer);

    // What the panel, the tray and the keys may ask of the viewer.
    ViewerActions actions();
    void dispose();

    bool screenshotBusy() const { return screenshotAction_.busy(); }
    ViewerProxySwitch* proxySwitch() const;
    // The switch of an own phone, made on first need; none for a phone shared with the user.
    ViewerProxySwitch* proxyFor();
    void pickQuality(StreamQualityChoice choice);

private:
    bool mounted() const { return hooks_.mounted(); }
    void screenshot();
    void switchPhone();
    void switchTo(const QString& chosen, QPointer<ModalRoute> picker);
    void renew();
    void toggleProxy();
    void reportProblem();
    void showDetails();
    void installApk();

    const QString deviceId_;
    PhoneStream& stream_;
    Hooks hooks_;
    QWidget* viewer_;
    QPointer<ViewerProxySwitch> proxySwitch_;
    ScreenAction screenshotAction_{QStringLiteral("viewer[actions]")};
    ScreenAction qualityAction_{QStringLiteral("viewer[actions]")};
    Lifetime life_;   // last: it ends before what its callbacks touch
};
