#pragma once

#include "app_entry.h"
#include "window_geometry.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

// The runner's one top-level window. Once its native window exists (hidden) it starts the
// application inside itself and hands it the window channel. The application's start goes on
// after its entry returned; once it hands over its root content, the window takes it and shows
// itself on the next turn of the event loop. Until then (and for good, when the start ended
// the process or failed) the window stays hidden. Sizes are logical pixels:
// Qt scales them for the monitor, so nothing here scales again.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    // Starts the application; false when it cannot (its library or entry is missing).
    using Start = std::function<bool(const AppEntryArguments& entry, AppEntryResult& result)>;

    static constexpr QSize defaultMinimum{420, 640};
    // Runs `due` once, `delay` from now, on the window's thread; a single-shot Qt timer unless
    // given. Where the native window times the watchdog itself it is not asked.
    using Timer = std::function<void(std::chrono::milliseconds delay, std::function<void()> due)>;

    // The view watchdog's one check after the window is shown.
    static constexpr std::chrono::milliseconds viewWatchdogDelay{1000};

    AppWindow(QStringList arguments, Start start, Timer timer = {}, QWidget* parent = nullptr);
    ~AppWindow() override;

    // Creates the hidden window and starts the application in it; false when it did not start.
    bool create(const QString& title, QPoint origin, QSize size);
    bool exists() const { return created_; }
    // Closing or destroying the window then ends the event loop.
    void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
    QWidget* content() const { return content_; }

    // The operations of the window channel.
    void keepAwake(bool on);
    bool setFullscreen(bool on);   // answers the full-screen flag afterwards
    bool isFullscreen() const { return fullscreen_; }
    void setTitle(const QString& title);
    void cascade(int step);
    void setSize(int width, int height, std::optional<int> minimumWidth, std::optional<int> minimumHeight);
    void lockAspect(const geometry::AspectLock& lock) { aspect_ = lock; }
    void resizeBy(int width, int height);
    void activate();
    void minimize();
    bool toggleMaximize();   // answers whether the window is maximised afterwards
    void requestClose();
    void startDrag();

    QSize minimumWindowSize() const { return minimum_; }
    geometry::AspectLock aspectLock() const { return aspect_; }

signals:
    // The application's start failed after its entry returned: nothing will be shown.
    void startFailed();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool startApplication();
    void contentReady(QWidget* content);
    void takeContent(QWidget* content);
    void initialiseMedia();
    void attachContent(QWidget* content);
    void showWindow();
    void fitIntoWorkArea();
    void ensureContentVisible();
    void restoreContent();
    void armViewWatchdog();
    void viewWatchdogDue();
    void reportMaximized();
    void keepAspectAfterUserResize(QSize before);

    QStringList arguments_;
    Start start_;
    Timer timer_;
    std::function<void(const QString&, const QVariant&)> notify_;   // set once the channel exists
    QPointer<QWidget> content_;
    // The content handed over while the entry still ran, taken once the entry's lines are written.
    bool entering_ = false;
    std::optional<QWidget*> earlyContent_;
    bool created_ = false;
    bool quitOnClose_ = false;
    bool fullscreen_ = false;
    Qt::WindowStates savedState_;
    geometry::AspectLock aspect_;
    QSize minimum_ = defaultMinimum;

    // The window is resizing itself (created, shown, sized through the channel, corrected):
    // such a resize is not the user's and keeps its size.
    bool resizingSelf_ = false;
    // The last aspect correction: the user's size and the size asked for instead.
    struct Correction {
        QSize from;
        QSize to;
    };
    std::optional<Correction> correction_;
};
