#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class ExitHold;

// What a phone window shows: the phone once its state and id are known, else the waiting page
// (a spinner, or an error text with "Close this window"). Every page sits in the window frame
// with fixed colours, whatever the palette.
class ViewerWindowContent : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb ground = 0xFF080A0A;
    static constexpr QRgb foreground = 0xFFB9BDB5;

    // `close` ends the process with code 0 (after the held requests).
    ViewerWindowContent(std::function<void()> close, ExitHold& exitHold, QWidget* parent = nullptr);

    // Builds the page anew only when what it shows changed.
    void set(AppState* state, const QString& phoneId, const std::optional<QString>& error);
    // Drops the page (and the screens on it) at once.
    void clear();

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
    static constexpr int gap = 18;
    static constexpr int buttonHeight = 48;
    static constexpr int buttonRadius = 14;

    ViewerWaitingPage(const std::optional<QString>& error, std::function<void()> close, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
