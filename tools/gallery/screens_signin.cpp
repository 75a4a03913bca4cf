// The signed-out screens: the welcome stand-alone at each slide, beside the sign-in pane, and
// replayed from the developer settings.
#include "gallery_screen.h"

#include "signin/welcome_pager.h"
#include "signin/welcome_screen.h"
#include "theme/app_colors.h"

#include <QPainter>
#include <QWidget>

namespace {

const WelcomeScreen* welcomeIn(const QWidget* screen) {
    if (const auto* welcome = qobject_cast<const WelcomeScreen*>(screen)) return welcome;
    return screen->findChild<WelcomeScreen*>();
}

// Resting on `slide`, with nothing moving.
bool settledOn(const QWidget* screen, int slide) {
    const WelcomeScreen* welcome = welcomeIn(screen);
    const auto* pager = welcome ? welcome->findChild<WelcomePager*>() : nullptr;
    return pager && welcome->isVisible() && welcome->currentSlide() == slide && pager->page() == slide &&
           !pager->isMoving();
}

// The welcome as the wide entry places it: the left half, a line, and the sign-in pane's
// ground (left empty: the pane's form is pictured with the entry).
class BesidePane : public QWidget {
public:
    BesidePane()
        : welcome_(new WelcomeScreen(WelcomeOptions{.onSignIn = [] {}, .onSignUp = [] {}, .replay = false}, this)) {}

protected:
    void resizeEvent(QResizeEvent*) override { welcome_->setGeometry(0, 0, half(), height()); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(half(), 0, 1, height()), AppColors::track());
        p.fillRect(QRect(half() + 1, 0, width() - half() - 1, height()), AppColors::bg());
    }

private:
    int half() const { return (width() - 1) / 2; }
    WelcomeScreen* welcome_;
};

GalleryScreen slide(int index) {
    return {.name = QStringLiteral("welcome-slide-%1").arg(index + 1),
            .frame = GalleryScreen::Frame::root,
            .signedIn = false,
            .build = [](GalleryContext&) { return new WelcomeScreen; },
            .shown = [index](QWidget* screen, GalleryContext&) { screen->findChild<WelcomePager*>()->animateTo(index); },
            .ready = [index](const QWidget* screen) { return settledOn(screen, index); }};
}

const bool signinScreensAdded = gallery::add({
    slide(0),
    slide(1),
    slide(2),
    {.name = QStringLiteral("welcome-beside-pane"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build = [](GalleryContext&) { return new BesidePane; },
     .shown = {},
     .ready = [](const QWidget* screen) { return settledOn(screen, 0); }},
    {.name = QStringLiteral("welcome-replay"),
     .frame = GalleryScreen::Frame::root,
     .signedIn = false,
     .build =
         [](GalleryContext&) {
             return new WelcomeScreen(WelcomeOptions{.onSignIn = {}, .onSignUp = {}, .replay = true});
         },
     .shown = {},
     .ready = [](const QWidget* screen) { return settledOn(screen, 0); }},
});

}  // namespace
