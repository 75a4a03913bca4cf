#include "signin/entry_screen.h"

#include "signin/login_screen.h"
#include "signin/register_screen.h"
#include "signin/welcome_screen.h"
#include "theme/app_colors.h"
#include "widgets/focus_wrap.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The sign-in pane: the palette's bg with the nested navigator centred, at most 480 wide.
// Tab and Backtab wrap inside it, as they do in a sheet.
class EntryPane final : public QWidget {
public:
    explicit EntryPane(Navigator* navigator) : navigator_(navigator) { navigator_->setParent(this); }

    Navigator* navigator() const { return navigator_; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int width = std::min(this->width(), EntryScreen::paneMaxWidth);
        navigator_->setGeometry((this->width() - width) / 2, 0, width, height());
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::bg()); }

    bool focusNextPrevChild(bool next) override { return FocusWrap::moveWithin(navigator_, next); }

private:
    Navigator* navigator_;
};

class EntryDivider final : public QWidget {
public:
    EntryDivider() { setFixedWidth(EntryScreen::dividerWidth); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), AppColors::track()); }
};

// The welcome beside the sign-in pane. Qt has no system back action: Alt+Left and the mouse's
// Back button are the back request here (Escape stays with sheets and fields).
class EntrySplit final : public QWidget {
public:
    explicit EntrySplit(const std::optional<PendingPrompt>& prompt) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* welcome = new WelcomeScreen(WelcomeOptions{.onSignIn = [this] { showSignIn(); },
                                                         .onSignUp = [this] { showSignUp(); },
                                                         .replay = false});
        pane_ = new EntryPane(new Navigator(new LoginScreen(true, prompt)));
        row->addWidget(welcome, 1);
        row->addWidget(new EntryDivider);
        row->addWidget(pane_, 1);
        qApp->installEventFilter(this);
    }
    ~EntrySplit() override { qApp->removeEventFilter(this); }

    Navigator* navigator() const { return pane_->navigator(); }

    void showSignUp() { navigator()->push(new RegisterScreen(true)); }

    void showSignIn() {
        while (navigator()->depth() > 1) navigator()->pop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QWidget* focus = QApplication::focusWidget();
            if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier && focus && isAncestorOf(focus) &&
                watched == focus) {
                back();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            auto* target = qobject_cast<QWidget*>(watched);
            if (mouse->button() == Qt::BackButton && target && (target == this || isAncestorOf(target))) {
                back();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The split's own page is never removed directly: the pane steps back first, then the
    // page under the entry, and with neither the window closes. A page that refuses to close
    // (unsaved input) stays.
    void back() {
        if (navigator()->depth() > 1) {
            navigator()->maybePop();
            return;
        }
        Navigator* outer = Navigator::of(parentWidget());
        if (outer && outer->depth() > 1) {
            outer->maybePop();
            return;
        }
        if (QWidget* window = this->window()) window->close();
    }

    EntryPane* pane_;
};

}  // namespace

EntryScreen::EntryScreen(std::optional<PendingPrompt> prompt, bool onboardingSeen, QWidget* parent)
    : QWidget(parent), prompt_(std::move(prompt)), onboardingSeen_(onboardingSeen) {
    setAccessibleName(QStringLiteral("entry"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

EntryScreen::Layout EntryScreen::layoutFor(int width, bool onboardingSeen) {
    if (width >= sideBySideFrom) return Layout::sideBySide;
    return onboardingSeen ? Layout::signIn : Layout::welcome;
}

namespace {

EntrySplit* splitOf(EntryScreen::Layout layout, QWidget* body) {
    return layout == EntryScreen::Layout::sideBySide ? static_cast<EntrySplit*>(body) : nullptr;
}

}  // namespace

Navigator* EntryScreen::pane() const {
    EntrySplit* split = splitOf(layout_, body_);
    return split ? split->navigator() : nullptr;
}

void EntryScreen::showSignUp() {
    if (EntrySplit* split = splitOf(layout_, body_)) split->showSignUp();
}

void EntryScreen::showSignIn() {
    if (EntrySplit* split = splitOf(layout_, body_)) split->showSignIn();
}

void EntryScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose();
}

void EntryScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    choose();
}

// Built only once the width is known, and again only when the width crosses the breakpoint:
// what the user typed into the pane stays while the window is merely resized.
void EntryScreen::choose() {
    const Layout wanted = layoutFor(width(), onboardingSeen_);
    if (body_ && wanted == layout_) return;
    layout_ = wanted;
    QWidget* next = nullptr;
    switch (wanted) {
    case Layout::sideBySide:
        next = new EntrySplit(prompt_);
        break;
    case Layout::signIn:
        next = new LoginScreen(false, prompt_);
        break;
    case Layout::welcome:
        next = new WelcomeScreen();
        break;
    }
    // The form that takes the prompt resumes it; a form built later must not ask a second time.
    auto* form = qobject_cast<LoginScreen*>(next);
    if (!form) form = next->findChild<LoginScreen*>();
    if (form) connect(form, &LoginScreen::promptTaken, this, [this] { prompt_.reset(); });
    delete body_.data();
    body_ = next;
    static_cast<QHBoxLayout*>(QWidget::layout())->addWidget(next);
    next->show();
}
