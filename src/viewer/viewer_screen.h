#pragma once

#include "models/connection_quality.h"
#include "models/preference_choices.h"
#include "platform/life_cycle.h"
#include "stream/desktop_keys.h"
#include "stream/ime_state.h"
#include "stream/phone_stream.h"
#include "stream/stream_stats.h"
#include "stream/stream_timing.h"
#include "stream/touch_forwarding.h"
#include "util/lifetime.h"
#include "viewer/last_screen_keeper.h"
#include "viewer/tour_guide.h"
#include "viewer/viewer_action_set.h"
#include "viewer/viewer_captures.h"
#include "viewer/viewer_columns.h"
#include "viewer/viewer_keyboard_link.h"
#include "viewer/viewer_keys.h"
#include "viewer/viewer_side.h"
#include "viewer/viewer_tray.h"
#include "viewer/viewer_window_control.h"
#include "widgets/navigator.h"
#include "widgets/haptics.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct CameraRequest;
class CaptureOnChip;
class ControlOrb;
class ControlTray;
class EdgeTab;
class FloatingLabel;
class NavKeys;
class ViewerPanel;
class ViewerTour;
class TourGuide;
class AppState;
class ClockTimer;
class DeviceKeyboardField;
class MockAndroidHome;
class PictureBox;
class PointerInput;
class TouchLayer;
class PreviewLoading;
class StatsBox;
class StreamProblemCard;
class StreamService;
struct StreamSize;
struct ToastOptions;
class VideoRenderer;
struct RozorOdive;
class ViewerSidePanel;

// Where a viewer runs: inside the main window, or as the whole of a phone window.
enum class ViewerChrome { inApp, window };

// One rented phone, live. Its PhoneStream runs the connection (waking the phone, the session,
// the dial, the handshake, retries, failures, holds, drops and the return from the
// background); the viewer answers the stream's needs, listens to the stream (once, for its
// whole life) for what the current attempt's link and session tell, forwards input to it, and
// closes; what it shows follows from the stream's state (phase, message, note, held,
// reconnecting, aspect, pill), told through its `changed`, and its own picture flags.
//
// Every attempt has its own gateway link and WebRTC session, which the PhoneStream holds,
// retires and closes; the viewer reaches them only through it.
class ViewerScreen : public QWidget, public BackHolder {
    Q_OBJECT
public:
    using OnClose = std::function<void()>;

    static constexpr std::chrono::seconds demoPingPeriod{3};
    static constexpr std::chrono::milliseconds loaderFadeTime{220 + 80};
    static constexpr std::chrono::seconds soundToastTime{6};
    // Aspects closer than this are the same picture shape.
    static constexpr double aspectTolerance = 0.001;
    static constexpr int blankSamples = 400;
    // The stream size a phone gets when its stored one is not a short side offered: 480p.
    static constexpr int defaultStreamShortSide = 480;
    static StreamSize defaultStreamSize();
    static constexpr double loadingAspectFallback = 0.45;
    static constexpr double scrimOpacity = 0.6;

    static inline const QString soundOffText = QStringLiteral("Sound is off for this phone");
    static inline const QString turnOnLabel = QStringLiteral("Turn on");
    static inline const QString volumeOffText = QStringLiteral("This phone's media volume is off");
    static inline const QString volumeLowText = QStringLiteral("This phone's media volume is very low");
    static inline const QString turnUpLabel = QStringLiteral("Turn up");

    // `onClose` is what leaving the viewer does; without one the viewer pops its own page.
    explicit ViewerScreen(QString deviceId, ViewerChrome chrome = ViewerChrome::inApp, OnClose onClose = {},
                          QWidget* parent = nullptr);
    ~ViewerScreen() override;

    const QString& deviceId() const { return deviceId_; }
    ViewerChrome chrome() const { return chrome_; }

    // What the screen is drawn from.
    bool demo() const;
    // The connection's phase and what the screen says about it.
    const PhoneStream& stream() const { return *stream_; }
    bool loading() const { return conn().loading; }
    bool reconnecting() const { return conn().reconnecting; }
    const std::optional<QString>& message() const { return conn().message; }
    const std::optional<QString>& note() const { return conn().note; }
    bool held() const { return conn().held(); }
    bool connecting() const { return stream_->connecting(); }
    bool videoShown() const { return videoShown_; }
    bool pictureShown() const { return videoShown_ || pngFrame_.has_value(); }
    const std::optional<QString>& sessionId() const { return stream_->sessionId(); }
    const QString& gatewayHost() const { return stream_->gatewayHost(); }
    const QString& stage() const { return stream_->stage(); }
    bool phoneBusy() const { return conn().phoneBusy; }
    bool audioReady() const { return audioReady_; }
    // The picture's width over its height, once the stream told it.
    std::optional<double> aspect() const { return conn().aspect; }
    // The loader fades out over the first picture.
    bool loaderFading() const { return loaderFading_; }
    // More than one viewer watches the phone.
    bool shared() const;
    // The phone's sound is muted in this app.
    bool mutedForThisDevice() const;
    // The latency pill: the median round trip of the last 10 s in whole ms, and its class.
    int pillMs() const { return conn().pill.ms; }
    ConnectionQuality connectionQuality() const { return conn().pill.quality; }
    PreviewLoading* loader() const;
    StreamProblemCard* problemCard() const;
    // The box over the phone's picture, which the input layer fills; made when the viewer starts.
    PictureBox* pictureBox() const;

    // The copy of the phone's screen kept for its card and the next open.
    LastScreenKeeper& lastScreen() const { return *lastScreen_; }
    // Mutes or unmutes the phone's sound, for this phone from now on.
    void toggleAudio();

    // ---- Statistics, latency and automatic quality
    // Where the pill's latency comes from: "ws ping" or the WebRTC session's round-trip source.
    const QString& latencySource() const { return stream_->stats().latencySource(); }
    // The statistics of the last interval; none before the first reading of an attempt.
    const std::optional<StreamTiming>& timing() const { return stream_->stats().timing(); }
    // The quality the gateway last announced, kept across retries.
    std::optional<StreamQualityChoice> gatewayQuality() const { return stream_->stats().gatewayQuality(); }
    // The service refused an automatic change: no more until the next connect.
    bool autoQualityOff() const { return stream_->stats().autoQualityOff(); }
    // The lines of the statistics box.
    QStringList statsLines() const;
    // The tray's subtitle: "US-1001 · 720×1280 · 30 FPS".
    QString streamLabel(const RozorOdive& phone) const;
    // Shown with the viewer preference's statistics while the tray is closed.
    StatsBox* statsBox() const;

    // ---- Side panel
    static constexpr int sidePanelWidth = ViewerColumns::sidePanelWidth;
    static constexpr int expandedPanelWidth = ViewerColumns::expandedPanelWidth;
    static constexpr int collapsedPanelWidth = ViewerColumns::collapsedPanelWidth;
    std::optional<ViewerSide> side() const { return columns_->side(); }
    const QSet<ViewerSide>& sidesBuilt() const { return columns_->sidesBuilt(); }
    // A phone window's viewer panel is expanded rather than folded to its rail.
    bool panelExpanded() const { return columns_->panelExpanded(); }
    ViewerSidePanel* sidePanel() const { return columns_->sidePanel(); }
    void openSide(ViewerSide side, std::optional<QString> browsePath = std::nullopt) { columns_->openSide(side, std::move(browsePath)); }
    void closeSide() { columns_->closeSide(); }
    // Closes the panel when `side` is the page shown, else shows it.
    void toggleSide(ViewerSide side) { columns_->toggleSide(side); }
    void openFiles(std::optional<QString> browsePath = std::nullopt) { openSide(ViewerSide::files, std::move(browsePath)); }

    // ---- Layout and chrome
    // Margins of the picture area; the navigation keys keep a strip under it.
    static constexpr int areaMargin = 10;
    static constexpr int areaBottomGap = 14;
    static constexpr int navStrip = 44;
    static constexpr int navBottom = 6;
    // The picture keeps at least this much width beside the panels, or they lie over it.
    static constexpr int leastPictureWidth = 260;
    static constexpr double trayDim = ViewerTray::trayDim;
    static constexpr std::chrono::milliseconds trayOpenTime = ViewerTray::trayOpenTime;
    static constexpr std::chrono::milliseconds trayCloseTime = ViewerTray::trayCloseTime;
    static constexpr int trayMargin = ViewerTray::trayMargin;
    static constexpr int leastHintWidth = 280;   // the free area's, for a message over it
    static constexpr int overlayInset = 18;
    static constexpr int orbPadding = ViewerTray::orbPadding;
    static constexpr std::chrono::milliseconds tabSettleTime = ViewerTray::tabSettleTime;

    // How the width is shared: the picture, the viewer panel and the side panel.
    struct ChromeLayout {
        bool inWindow = false;
        bool wide = false;
        int panelWidth = 0;
        int panelSpace = 0;
        int sideSpace = 0;
        int reservedRight = 0;
        friend bool operator==(const ChromeLayout&, const ChromeLayout&) = default;
    };
    // The panel shows the phone: with no phone to show (one gone from the account) it takes no
    // column, and the picture area and its problem card keep the whole width.
    static ChromeLayout chromeLayoutFor(int width, ViewerChrome chrome, bool compact, bool panelExpanded, bool sideOpen,
                                        bool phoneKnown);
    ChromeLayout chromeLayout() const;
    // Where the picture goes, in the viewer: the view less its margins, the keys' strip and the
    // room kept at the right.
    QRect pictureAreaRect() const;
    // What the panel and the side panel leave of the view, whether or not they kept room for
    // the picture: the tour's card and the viewer's hints stay within it.
    QRect freeArea() const;
    // Where a hint about the viewer shows (global): over the free area, above the navigation
    // keys and the tray.
    QRect hintArea() const;
    QWidget* pictureArea() const;
    double zoom() const { return windowControl_->zoom(); }
    bool fullscreen() const { return windowControl_->fullscreen(); }
    // The tray counts as open until it has come to rest closed.
    bool trayOpen() const { return tray_->trayOpen(); }
    double trayValue() const { return tray_->trayValue(); }
    ControlTray* controlTray() const { return tray_->controlTray(); }
    ControlOrb* controlOrb() const { return tray_->controlOrb(); }
    EdgeTab* edgeTab() const { return tray_->edgeTab(); }
    NavKeys* navKeys() const;
    FloatingLabel* zoomLabel() const;
    QWidget* panelSlot() const;
    QList<CaptureOnChip*> captureChips() const { return tray_->captureChips(); }
    // The handle's place: x from -1 (left) to 1, y from -0.85 to 0.85 over the whole view.
    QPointF orbAt() const { return tray_->orbAt(); }
    std::optional<QPointF> orbAlignment() const { return tray_->orbAlignment(); }
    ControlSide tabSide() const { return tray_->tabSide(); }
    double tabPull() const { return tray_->tabPull(); }
    double tabStretch() const { return tray_->tabStretch(); }
    BackAction backAction() const;
    // Whether a back leaves the viewer rather than putting something away.
    bool canLeave() const;
    // The navigation keys', the back handling's and the tray's way to the phone.
    void pressKey(const QString& key);
    // A back of the navigator: leaves when it may (keeping the last screen), else puts one
    // thing away (or opens the tray).
    bool holdBack() override;

    // The phone's requests for the computer's camera or microphone.
    ViewerCaptures& captures() const { return *captures_; }

    // Tears the attempt down and connects again (the stream's retry). `asked`: the user asked
    // (problem card, loader); `reconnecting`: an automatic reconnect, shown as such.
    QCoro::Task<> retryStream(QString reason, bool asked = false, bool reconnecting = false);

    // The gateways last named for each phone are kept for the life of the process; tests start
    // from none.
    static void forgetGatewaysForTests();

    // Keys, text and clipboard
    static inline const QString& escAgainText = ViewerKeys::escAgainText;
    static inline const QString& droppedText = ViewerKeys::droppedText;
    static inline const QString& pasteShortenedText = ViewerKeys::pasteShortenedText;
    // The side panel's focus scope: while focus is inside it, keys are the panel's.
    QWidget* sideFocus() const;
    DeviceKeyboardField* keyboardField() const;
    bool touring() const { return tour_->touring(); }
    // ---- Actions, panel and tour
    // What the controls run: the screenshot, the quality, the proxy switch, the sheets and pages.
    ViewerActionSet& actionSet() const { return *actions_; }
    ViewerPanel* viewerPanel() const;
    ViewerTour* tour() const;
    // The control a tour step names: the orb or the edge tab; in a wide viewer, whose controls
    // neither move nor hide behind one button once the panel is open, the folded rail's "Show
    // controls" button for a step that does not speak of moving it. None while hidden.
    QWidget* controlsWidget(bool aboutMoving) const;
    int rotation() const { return keys_->rotation(); }
    const std::optional<ImeState>& ime() const { return keyboardLink_->ime(); }
    // The keyboard link: the phone's keyboard state, the inset, typing and the clipboard bridge.
    ViewerKeyboardLink& keyboardLink() const { return *keyboardLink_; }
    bool keyboardSyncWanted() const { return stream_->keyboardSyncWanted(); }
    // Pastes the computer's clipboard into the phone as typed text.
    void pasteText() { keys_->pasteText(); }
    // Turns the phone one step.
    void rotateStep() { keys_->rotateStep(); }

    // Width over height of a renderer's picture turned by `rotation` degrees; none for an empty
    // size.
    static std::optional<double> rendererAspect(int width, int height, int rotation);
    // Whether an aspect learnt now differs from the one held enough to redraw.
    static bool aspectChanged(const std::optional<double>& held, double now);
    // Whether 32-bit pixels are all alike, judged from about 400 of them.
    static bool blank(QByteArrayView pixels);
    // Where a picture of `aspect` goes in `space`: whole and centred (contain), or filling it,
    // centred and cut off equally on both sides of one axis (cover).
    static QRectF fitPicture(const QSizeF& space, double aspect, StreamFit fit);

signals:
    // Any field the screen is drawn from changed.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The viewer is its own key focus: keys for the phone are claimed before any shortcut.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class ViewerScreenProbe;

    // ---- Start and dispose (viewer_screen.cpp)
    // "viewer[<area>]: <text>" in the app log, queries taken out.
    static void log(const QString& area, const QString& text);
    void start();
    void afterFirstFrame();
    void demoPingTick();
    void dispose();
    void changed();
    ClockTimer* timer(bool singleShot);
    const PhoneStream::State& conn() const { return stream_->state(); }
    const RozorOdive* phone() const;
    // Later duties of the viewer, filled in where they are built.
    void applySystemUi() {}

    // ---- Picture arrival, sound (viewer_screen_picture.cpp)
    void onVideoReady(QPointer<VideoRenderer> renderer);
    void onFrames(const QByteArray& png);
    void onAudioReady(bool attached);
    void pictureArrived();
    void loaderDone();
    void watchRenderer(QPointer<VideoRenderer> renderer);
    void unwatchRenderer();
    void onRendererSize();
    void checkCanHear();
    void storeMuted(bool muted);
    QCoro::Task<> applyDefaultResolution();
    // Going away saves the last screen too.
    QCoro::Task<> keepLastScreen(bool force = false) { return lastScreen_->keep(force); }

    // ---- Recovery (viewer_screen_recovery.cpp)
    void onLifeCycle(LifeCycle::State state);

    // ---- The one path to the phone and the input layer (viewer_screen_link.cpp)
    ViewerKeyboardLink::Hooks keyboardLinkHooks();
    void sendInput(const StreamInput& input);
    void onVolumeKey(const QString& key);
    PointerInput& pointer();
    // The input layer over the picture, for the picture's box to hold.
    TouchLayer* makeTouchLayer();
    // Whether to raise the computer's keyboard when a tap lands in a phone's text field: not
    // on a desktop, where the keys already type into the phone.
    void raiseKeyboardForTap() {}

    // ---- Keys, text, paste and copy (ViewerKeys)
    ViewerKeys::Hooks keyHooks();
    bool dismissOne() { return keys_->dismissOne(); }
    void leave() { keys_->leave(); }
    void warnDroppedCharacters() { keys_->warnDroppedCharacters(); }
    void tick(HapticImpact kind = HapticImpact::light) { keys_->tick(kind); }
    ViewerTray::Hooks trayHooks();
    void openTray() { tray_->open(); }
    void closeTray() { tray_->close(); }
    // The viewer's messages are about the phone: over its picture, clear of what lies beside.
    void showToast(const QString& text, ToastOptions options);
    void toggleFullscreen() { windowControl_->toggleFullscreen(); }

    // ---- The figures shown: the statistics box, the eased picture's toast (viewer_screen_stats.cpp)
    void showEased(StreamQualityChoice choice);
    // Repaints what the figures feed (the box, and the pill and labels through stateChanged),
    // never the picture.
    void statsChanged();
    void rebuildStats();

    // The width kept free of the picture at the right: the panels', when there is room.
    int reservedRight() const;

    // ---- Layout and window (viewer_screen_layout.cpp)
    void rebuildChrome();
    void placeChrome();
    void setZoom(double zoom) { windowControl_->setZoom(zoom); }
    void onPinch(double scale);
    bool compact() const;

    // ---- Camera and microphone requests (ViewerCaptures)
    void onCameraRequest(const CameraRequest& request) { captures_->onCameraRequest(request); }
    void onMicRequest(bool open) { captures_->onMicRequest(open); }

    // ---- What the controls show, the panel and the tour (viewer_screen_actions.cpp)
    ViewerFacts controlFacts() const;

    // ---- Connecting (viewer_screen_connect.cpp)
    void subscribeStream();
    void onLinkOpened();
    void onNegotiated();
    // What the stream's attempts need from the viewer's state.
    PhoneStream::Needs streamNeeds();

    // ---- Retries (viewer_screen_retry.cpp)
    void onRetrying(bool asked);
    void startInSaver();
    bool canPickQuality(const RozorOdive* phone) const;

    // ---- The picture (viewer_screen_surface.cpp)
    void rebuildSurface();
    void layoutSurface();
    std::optional<double> loadingAspect() const;
    // The phone as the state above knows it, before this viewer has taken the state itself.
    const RozorOdive* phoneAsKnown() const;
    std::optional<std::chrono::milliseconds> estimateOpen(const RozorOdive* phone);
    void updateLoader(const RozorOdive* phone, bool arrived);
    QRect fitted(double aspect) const;
    StreamFit fit() const;

    const QString deviceId_;
    const ViewerChrome chrome_;
    OnClose onClose_;

    // Stream objects
    QPointer<AppState> app_;
    std::shared_ptr<StreamService> service_;   // none in the demo
    // The connection: with the attempt's gateway link, WebRTC session and ticket keeper.
    PhoneStream* stream_ = nullptr;
    TouchForwarding touch_;

    // Visible state, besides the stream's
    bool videoShown_ = false;
    std::optional<QByteArray> pngFrame_;
    bool audioReady_ = false;

    // The statistics box
    QPointer<StatsBox> statsBox_;

    // The viewer panel and the side panel
    ViewerColumns* columns_ = nullptr;

    // Control of attempts
    bool mounted_ = true;
    bool started_ = false;
    QMetaObject::Connection lifeCycleWatch_;
    ClockTimer* demoPing_ = nullptr;
    bool viewerCounted_ = false;
    // In a phone window, what lets the session's close finish before the process ends.
    std::function<void(QCoro::Task<>)> holdExit_;

    // Open timing
    qint64 openWatchMs_ = 0;
    bool measureOpen_ = true;
    bool openIsReconnect_ = false;
    std::optional<std::optional<std::chrono::milliseconds>> expectedOpen_;
    quint64 loaderKey_ = 0;
    quint64 builtLoaderKey_ = 0;

    // Keys, the keyboard link, pointer input
    ViewerKeyboardLink* keyboardLink_ = nullptr;
    PointerInput* pointer_ = nullptr;
    ViewerKeys* keys_ = nullptr;

    // Picture arrival, last screen, sound
    QPointer<VideoRenderer> renderer_;   // the renderer whose size is watched
    QMetaObject::Connection rendererWatch_;
    bool soundChecked_ = false;
    bool loaderFading_ = false;
    ClockTimer* loaderFade_ = nullptr;
    int pngTurns_ = 0;   // quarter turns of a PNG frame on screen; the rotation step sets it

    // The picture
    QPointer<PictureBox> box_;   // the fitted box the input layer fills; made once
    QPointer<PreviewLoading> loader_;
    QPointer<StreamProblemCard> problemCard_;
    QPointer<MockAndroidHome> demoHome_;
    QPointer<QWidget> scrim_;
    QMetaObject::Connection appWatch_;   // the surface follows the state (fit, saved pictures)

    // Layout and chrome
    QPointer<QWidget> area_;   // the picture area: clips the surface, which zoom scales about its centre
    ViewerWindowControl* windowControl_ = nullptr;   // zoom, full screen, keep-awake, the window's shape
    ViewerTray* tray_ = nullptr;   // the tray, the orb and edge tab, the capture chips
    QPointer<NavKeys> navKeys_;
    ViewerCaptures* captures_ = nullptr;
    LastScreenKeeper* lastScreen_ = nullptr;

    // Actions, the proxy switch, the panel and the tour
    ViewerActionSet* actions_ = nullptr;
    TourGuide* tour_ = nullptr;

    Lifetime life_;   // last: it ends before what its callbacks touch
};
