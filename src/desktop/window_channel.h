#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// The application's side of the window channel "rozorodive/screen", its only way to operate
// the native window. Sizes are logical pixels. No call ever fails towards its caller: when
// nothing answers, or the answer is a failure, the call has no effect and the observable
// values keep their state.
class WindowChannel : public QObject {
    Q_OBJECT
public:
    // The holder of the observable values, for connecting to their signals.
    static WindowChannel& instance();

    static QCoro::Task<> setSize(int width, int height, std::optional<int> minWidth = std::nullopt,
                                 std::optional<int> minHeight = std::nullopt);
    static QCoro::Task<> lockAspect(double ratio, double extraWidth, double extraHeight);   // ratio 0: off
    static QCoro::Task<> resizeBy(int widthChange);
    static QCoro::Task<> setTitle(QString title);
    // The native window's title: the last one asked for, else the one the runner gave it.
    static QString title();
    static inline const QString runnerTitle = QStringLiteral("Orvane Cloud");
    static QCoro::Task<> cascade(int step);
    static QCoro::Task<> activate();
    static QCoro::Task<> minimize();
    static QCoro::Task<> toggleMaximize();   // `maximized` follows the answer
    static QCoro::Task<> close();
    static QCoro::Task<> startDrag();

    // Once per process: answers the runner's calls ("maximized") and asks whether the window
    // is maximised. Later calls do nothing.
    static QCoro::Task<> listen();

    static bool maximized();
    static bool fullscreen();
    // Set by the phone viewer after its own "fullscreen" call succeeded.
    static void setFullscreen(bool fullscreen);

    // Forgets the listener, the values and the title, and removes the handler.
    static void resetForTests();

signals:
    void maximizedChanged(bool maximized);
    void fullscreenChanged(bool fullscreen);

private:
    WindowChannel() = default;
    void setMaximized(bool maximized);

    bool maximized_ = false;
    bool fullscreen_ = false;
    std::optional<QString> title_;
    bool listening_ = false;
};
