/*
 * Puts a title bar above a child widget and gives the child the rest of the window, again on each
 * resize and each full-screen change. It also holds the process-wide values for the title bars,
 * whose setters store first and then signal through the notifier, so a slot reads the new value.
 */
#include "desktop/window_frame.h"

#include "desktop/title_bar.h"
#include "desktop/window_channel.h"
#include "util/detach.h"

namespace {

struct FrameValues {
    bool enabled = false;
    std::optional<TitleBarActions> actions;
    std::optional<QString> title;
};

FrameValues& values() {
    static FrameValues frame;
    return frame;
}

}  // namespace

WindowFrame::WindowFrame(QWidget* child, ColorRef background, ColorRef foreground, QWidget* parent)
    : QWidget(parent), child_(child) {
    child_->setParent(this);
    // Without the frame there is no bar to create, and the resize event alone gives the child its
    // place.
    if (!enabled()) return;
    // Each frame asks to listen; the channel ignores all but the first request.
    detach(WindowChannel::listen(), QStringLiteral("window frame"));
    titleBar_ = new TitleBar(background, foreground, this);
    connect(&WindowChannel::instance(), &WindowChannel::fullscreenChanged, this, &WindowFrame::layoutChildren);
    layoutChildren();
}

bool WindowFrame::showsTitleBar() const {
    // A window 65 pixels high still gets the bar, one of 64 does not.
    return titleBar_ && !WindowChannel::fullscreen() && height() >= lowestWithTitleBar;
}

void WindowFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void WindowFrame::layoutChildren() {
    const bool bar = showsTitleBar();
    if (titleBar_) {
        titleBar_->setVisible(bar);
        titleBar_->setGeometry(0, 0, width(), TitleBar::barHeight);
    }
    // A hidden bar leaves no gap: the child then starts at 0 and takes the full height.
    const int top = bar ? TitleBar::barHeight : 0;
    child_->setGeometry(0, top, width(), height() - top);
}

bool WindowFrame::enabled() { return values().enabled; }

void WindowFrame::setEnabled(bool enabled) { values().enabled = enabled; }

const std::optional<TitleBarActions>& WindowFrame::actions() { return values().actions; }

void WindowFrame::setActions(std::optional<TitleBarActions> actions) {
    values().actions = std::move(actions);
    emit notifier().actionsChanged();
}

const std::optional<QString>& WindowFrame::title() { return values().title; }

void WindowFrame::setTitle(std::optional<QString> title) {
    values().title = std::move(title);
    emit notifier().titleChanged();
}

WindowFrameNotifier& WindowFrame::notifier() {
    static WindowFrameNotifier notifier;
    return notifier;
}
