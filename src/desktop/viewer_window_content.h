#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class ExitHold;

// What a phone window shows: the phone once its state and id are known, else the waiting page
// (the viewer's loader, or an error text with "Close this window"). Every page sits in the
// window frame with fixed colours, whatever the palette.
class ViewerWindowContent : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb ground = 0xFF080A0A;
    static constexpr QRgb foreground = 0xFFB9BDB5;

    // The viewer's pages, which start-up hands in (the frame does not see the viewer): the
    // phone's viewer, told how to close the window, and what shows while the window waits.
    // Without them both are the bare ground.
    struct Pages {
        std::function<QWidget*(const QString& phoneId, std::function<void()> close)> phone;
        std::function<QWidget*()> waiting;
        // Awaited before a close the user chose, never before an ended input or a kill (the
        // session may be ending): the phone's page keeps its last screen.
        std::function<QCoro::Task<>(QWidget* page)> beforeClosing;
    };
    static void setPages(Pages pages);

    // `close` ends the process with code 0 (after the held requests).
    ViewerWindowContent(std::function<void()> close, ExitHold& exitHold, QWidget* parent = nullptr);

    // Builds the page anew only when what it shows changed.
    void set(AppState* state, const QString& phoneId, const std::optional<QString>& error);
    // Drops the page (and the screens on it) at once; the next set builds one whatever it shows.
    void clear();
    // What the page does before a close the user chose; nothing without a page.
    QCoro::Task<> beforeClosing();

private:
    std::function<void()> close_;
    ExitHold& exitHold_;
    QPointer<QWidget> page_;
    QPointer<AppState> state_;
    QString phoneId_;
    std::optional<QString> error_;
    bool built_ = false;
};

// The page a phone window shows until its phone can be shown.
class ViewerWaitingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize loadingBox{320, 620};
    static constexpr int margin = 32;
    static constexpr qreal columnWidth = 420;   // the error and its button, centred
    static constexpr int gap = 18;
    static constexpr int buttonHeight = 48;
    static constexpr int buttonRadius = 14;

    ViewerWaitingPage(const std::optional<QString>& error, std::function<void()> close, QWidget* parent = nullptr);
    // The bare ground named after the phone, where no viewer was handed in.
    static QWidget* bare(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
};
