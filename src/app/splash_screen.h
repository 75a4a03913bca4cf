#pragma once

#include "auth/pending_prompt.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class ClockTimer;
class QVariantAnimation;
class ScaleFadeEffect;
class Spinner;

// The main window's first page: the brand on the window's ground while the stored session (or
// the first parked account) is restored, then the signed-in shell or the signed-out entry in
// its place. It also resumes an unfinished prompt stored shortly before.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds entrance{400};
    static constexpr qreal entranceStartScale = 0.96;
    static constexpr std::chrono::milliseconds spinnerDelay{600};
    static constexpr std::chrono::milliseconds spinnerFade{200};
    // A splash that leads to the entry stays at least this long, so it never merely flickers.
    static constexpr std::chrono::milliseconds minimumShown{1600};
    static constexpr std::chrono::milliseconds restoreLimit{4000};

    static constexpr int markSize = 92;
    static constexpr int markGap = 22;
    static constexpr int lift = 30;            // the brand's centre above the page's middle
    static constexpr qreal spinnerSize = 20;
    static constexpr int spinnerBottom = 64;   // the spinner's lower edge above the page's
    // The glow: accent at this opacity in its centre, fading out at its radius; the centre
    // and radius in alignment units (the page's half sizes, radius of the shorter side).
    static constexpr qreal glowAlpha = 0.078;
    static constexpr qreal glowCentreY = -0.36;
    static constexpr qreal glowRadius = 0.9;

    static inline const QString productName = QStringLiteral("Orvane Cloud");

    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showSpinner();
    void place();
    // Restores (within restoreLimit), reads the pending prompt and goes where they lead.
    void leave();
    void arrive(bool restored, std::optional<PendingPrompt> prompt);
    // Past the minimum time shown: to the entry, with the prompt it resumes, if any.
    void toEntry(std::optional<PendingPrompt> prompt);
    void enter(std::optional<PendingPrompt> prompt, bool onboardingSeen);
    // Waits `delay` by the clock, or until the splash goes.
    QCoro::Task<> whileShown(std::chrono::milliseconds delay);

    qint64 createdMs_;
    QWidget* brand_;
    ScaleFadeEffect* brandEffect_;
    QVariantAnimation* entranceAnimation_ = nullptr;
    Spinner* spinner_;
    ScaleFadeEffect* spinnerEffect_;
    QPointer<ClockTimer> spinnerTimer_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
