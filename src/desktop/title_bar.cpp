#include "desktop/title_bar.h"

#include "desktop/caption_button.h"
#include "desktop/window_channel.h"
#include "desktop/window_frame.h"
#include "theme/app_text.h"
#include "util/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString area = QStringLiteral("title bar");

// The empty middle of the bar: a press with the primary button alone moves the window, a
// double click maximises or restores it; both anywhere in the area, on the title or not.
class DragArea : public QWidget {
public:
    explicit DragArea(TitleBar* bar) : QWidget(bar), bar_(bar) {
        connect(&WindowFrame::notifier(), &WindowFrameNotifier::titleChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& title = WindowFrame::title();
        if (!title) return;
        QPainter p(this);
        AppText::label().withSize(TitleBar::titleSize).withColor(bar_->foreground()).drawLine(p, rect(), *title);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton)
            detach(WindowChannel::startDrag(), area);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) detach(WindowChannel::toggleMaximize(), area);
    }

private:
    TitleBar* bar_;
};

}  // namespace

TitleBar::TitleBar(ColorRef background, ColorRef foreground, QWidget* parent)
    : QWidget(parent), background_(background), foreground_(foreground) {
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    shell_ = new QWidget(this);
    auto* shellRow = new QHBoxLayout(shell_);
    shellRow->setContentsMargins(0, 0, 0, 0);
    shellRow->setSpacing(0);
    row->addWidget(shell_);

    dragArea_ = new DragArea(this);
    row->addWidget(dragArea_, 1);

    minimize_ = new CaptionButton(CaptionGlyph::minimize, QStringLiteral("Minimize"), windowButtonWidth,
                                  [] { detach(WindowChannel::minimize(), area); }, this);
    maximize_ = new CaptionButton(CaptionGlyph::maximize, QStringLiteral("Maximize"), windowButtonWidth,
                                  [] { detach(WindowChannel::toggleMaximize(), area); }, this);
    close_ = new CaptionButton(CaptionGlyph::close, QStringLiteral("Close"), windowButtonWidth,
                               [] { detach(WindowChannel::close(), area); }, this);
    close_->setDestructive(true);
    row->addWidget(minimize_);
    row->addWidget(maximize_);
    row->addWidget(close_);

    connect(&WindowFrame::notifier(), &WindowFrameNotifier::actionsChanged, this, &TitleBar::rebuildShellButtons);
    connect(&WindowChannel::instance(), &WindowChannel::maximizedChanged, this, &TitleBar::showMaximized);
    rebuildShellButtons();
    showMaximized(WindowChannel::maximized());
    applyColors();
}

QColor TitleBar::background() const { return background_.resolve(); }
QColor TitleBar::foreground() const { return foreground_.resolve(); }

void TitleBar::rebuildShellButtons() {
    // Later, not now: the shell may replace its actions from inside one of these buttons' clicks.
    for (auto* button : std::as_const(shellButtons_)) {
        button->hide();
        button->deleteLater();
    }
    shellButtons_.clear();
    auto* shellRow = static_cast<QHBoxLayout*>(shell_->layout());
    while (auto* item = shellRow->takeAt(0)) delete item;
    const auto& actions = WindowFrame::actions();
    if (!actions) {
        shellRow->addSpacing(gapWithoutShell);
        shell_->setFixedWidth(gapWithoutShell);
        return;
    }
    // Each press reads the actions of that moment: the shell replaces them as it navigates.
    shellButtons_ << new CaptionButton(CaptionGlyph::menu, QStringLiteral("Menu"), shellButtonWidth,
                                       [this] { openMenu(); }, shell_);
    const auto run = [](std::function<void()> TitleBarActions::*action) {
        return [action] {
            const auto& current = WindowFrame::actions();
            if (current && (*current).*action) ((*current).*action)();
        };
    };
    shellButtons_ << new CaptionButton(CaptionGlyph::sidebar, QStringLiteral("Sidebar"), shellButtonWidth,
                                       run(&TitleBarActions::onSidebar), shell_);
    auto* back = new CaptionButton(CaptionGlyph::back, QStringLiteral("Back"), shellButtonWidth,
                                   run(&TitleBarActions::onBack), shell_);
    back->setEnabled(actions->canGoBack);
    shellButtons_ << back;
    auto* forward = new CaptionButton(CaptionGlyph::forward, QStringLiteral("Forward"), shellButtonWidth,
                                      run(&TitleBarActions::onForward), shell_);
    forward->setEnabled(actions->canGoForward);
    shellButtons_ << forward;
    for (auto* button : shellButtons_) shellRow->addWidget(button);
    shellRow->addSpacing(gapAfterShell);
    shell_->setFixedWidth(4 * shellButtonWidth + gapAfterShell);
    applyColors();
}

void TitleBar::openMenu() {
    const auto& actions = WindowFrame::actions();
    if (!actions || !actions->onMenu || shellButtons_.isEmpty()) return;
    const CaptionButton* menu = shellButtons_.first();
    const QSize size = menu->size();
    actions->onMenu(size.isEmpty() ? QPoint() : menu->mapTo(menu->window(), QPoint(4, size.height() + 2)));
}

void TitleBar::showMaximized(bool maximized) {
    if (maximized) {
        maximize_->setGlyph(CaptionGlyph::restore, QStringLiteral("Restore"));
    } else {
        maximize_->setGlyph(CaptionGlyph::maximize, QStringLiteral("Maximize"));
    }
}

void TitleBar::applyColors() {
    for (auto* button : shellButtons_) button->setColor(foreground_);
    for (auto* button : {minimize_, maximize_, close_}) button->setColor(foreground_);
}

void TitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background());
}
