#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class AppTextButton;
class ClockTimer;
class PrimaryButton;
class ScaleFadeEffect;
class Tween;
class WelcomePager;
class WelcomeSlide;
class WelcomeDot;

// Where the welcome stands and where its ways out lead.
struct WelcomeOptions {
    std::function<void()> onSignIn{};   // given: the screen stands beside the sign-in pane
    std::function<void()> onSignUp{};   // given with onSignIn
    bool replay = false;                // pushed by the developer settings: every way out pops
};

// Three slides that introduce the service to a signed-out user and lead on to sign-in or
// account creation. Stand-alone (a narrow first start), beside the sign-in pane (a wide window:
// the pane signs in and the slides move on by themselves every 6 s), or replayed from the
// developer settings (every way out returns).
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    using Options = WelcomeOptions;

    static constexpr int slideCount = 3;
    static constexpr std::chrono::milliseconds autoAdvance{6000};
    static constexpr std::chrono::milliseconds slideDuration{350};
    static constexpr std::chrono::milliseconds fadeDuration{200};

    explicit WelcomeScreen(Options options = {}, QWidget* parent = nullptr);
    ~WelcomeScreen() override;

    int currentSlide() const { return current_; }
    bool besidePane() const { return bool(options_.onSignIn); }
    bool isReplay() const { return options_.replay; }
    WelcomeSlide* slide(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBody();
    void toSignIn();
    void toSignUp();
    void next();
    void goTo(int index);
    void restartTimer();
    void settled(int index);
    void refresh();

    Options options_;
    int current_ = 0;
    QWidget* glow_ = nullptr;
    WelcomePager* pager_ = nullptr;
    QList<WelcomeDot*> dots_;
    AppTextButton* skip_ = nullptr;
    ScaleFadeEffect* skipFade_ = nullptr;
    Tween* skipShown_ = nullptr;
    PrimaryButton* primary_ = nullptr;
    std::unique_ptr<ClockTimer> timer_;
};
