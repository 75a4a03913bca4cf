#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

class TitleBar;

// What the shell publishes into the title bar.
struct TitleBarActions {
    std::function<void(QPoint windowPosition)> onMenu;   // where the menu should open
    std::function<void()> onSidebar;
    std::function<void()> onBack;
    std::function<void()> onForward;
    bool canGoBack = false;
    bool canGoForward = false;
};

// Tells the title bars that the frame's process-wide values changed.
class WindowFrameNotifier : public QObject {
    Q_OBJECT
signals:
    void actionsChanged();
    void titleChanged();
};

// Wraps the whole content of a window and puts the application's own title bar above it: the
// runner's windows have no system caption. The bar is left out in full screen and on windows
// 64 pixels high or lower. In frame-less mode (until the program's start-up turns the frame
// on) the content fills the window and the window channel is not listened to.
class WindowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int lowestWithTitleBar = 65;

    // The main window's bar follows the palette; phone windows pass fixed colours.
    explicit WindowFrame(QWidget* child, ColorRef background = &AppColors::navSurface,
                         ColorRef foreground = &AppColors::textSecondary, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    TitleBar* titleBar() const { return titleBar_; }   // null in frame-less mode
    bool showsTitleBar() const;

    // Applies to frames made afterwards.
    static bool enabled();
    static void setEnabled(bool enabled);

    // Set by the shell, cleared when it goes.
    static const std::optional<TitleBarActions>& actions();
    static void setActions(std::optional<TitleBarActions> actions);

    // The window's title, shown in phone windows only.
    static const std::optional<QString>& title();
    static void setTitle(std::optional<QString> title);

    static WindowFrameNotifier& notifier();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    QWidget* child_;
    TitleBar* titleBar_ = nullptr;
};
