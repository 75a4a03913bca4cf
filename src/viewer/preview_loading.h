#pragma once

#include "util/lifetime.h"
#include "viewer/preview_loading_wave.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class LoaderCard;
class OverlayActions;
class ScaleFadeEffect;
class StyledText;

// What covers the picture area while a phone's stream is opened: the phone's last known
// screen, dimmed, with a wave of blocks lighting it up from the bottom left, until the first
// live picture arrives; then the wave completes quickly and the loader reports that it is done.
// From 10 s a card explains the wait, from 15 s it offers "Try again" and "Start in Saver".
//
// The first wave runs at the pace of the expected wait, later ones at the default pace. Its
// frames and timers come from the clock. The viewer makes a new loader for every attempt.
class PreviewLoading : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr std::chrono::seconds noticeAfter{10};
    static constexpr std::chrono::seconds slowAfter{15};
    static constexpr std::chrono::milliseconds frameInterval{16};
    static constexpr std::chrono::milliseconds cardFade{200};
    static inline const QString openingText = QStringLiteral("Opening your phone");
    static inline const QString reconnectingText = QStringLiteral("Reconnecting");
    static inline const QString farAwayNote = QStringLiteral("Phones far away take a few seconds longer to open.");
    static inline const QString slowNote = QStringLiteral("This is taking longer than usual.");
    static inline const QString saverLabel = QStringLiteral("Start in Saver");

    struct Inputs {
        std::optional<QByteArray> picture;   // the phone's last known screen, encoded
        bool reconnecting = false;
        std::optional<QString> message;      // replaces the headline
        std::optional<QString> place;        // where the phone runs
        Action retry;
        Action saver;
        std::optional<std::chrono::milliseconds> expected;
        bool arrived = false;                // the first live picture is there
        Action done;                         // called once, when the loader has finished
    };

    explicit PreviewLoading(Inputs inputs, QWidget* parent = nullptr);
    ~PreviewLoading() override;

    // The viewer's next build of the same loader.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    bool noticed() const { return noticed_; }
    bool slow() const { return slow_; }
    bool finished() const { return finished_; }
    bool reducedMotion() const { return reducedMotion_; }
    bool ticking() const;
    // Made on first use; none before the wave first moved.
    const preview_loading::Timeline* timeline() const { return timeline_.get(); }
    const preview_loading::BlocksPainter& painter() const { return painter_; }

    // The caption card's content, as it shows (or would show) now.
    bool showsCard() const;
    QString headline() const;
    std::optional<QString> note() const;
    bool offersActions() const;
    LoaderCard* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    preview_loading::Timeline& ensureTimeline();
    void followMotion();
    void startTicker();
    void stopTicker();
    void tick();
    void arrive();
    void scheduleFinish();
    void finishNow();
    void resolvePicture();
    void showPicture(const QImage& image);
    void refreshCard();
    void placeCard();

    Inputs inputs_;
    bool noticed_ = false;
    bool slow_ = false;
    ClockTimer* noticeTimer_ = nullptr;
    ClockTimer* slowTimer_ = nullptr;
    ClockTimer* ticker_ = nullptr;
    std::unique_ptr<preview_loading::Timeline> timeline_;
    double tickOrigin_ = 0;
    qint64 tickerStartMs_ = 0;
    bool reducedMotion_ = false;
    bool finishingSoon_ = false;
    bool finished_ = false;
    std::optional<QByteArray> pictureBytes_;
    preview_loading::BlocksPainter painter_;
    QPointer<LoaderCard> card_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};

// The caption card of the loader; it fades as it appears, goes and changes.
class LoaderCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int widest = 340;
    static constexpr int padding = 18;
    static constexpr int radius = 16;
    static constexpr double groundOpacity = 0.82;

    explicit LoaderCard(QWidget* parent = nullptr);

    // Changes what it says; a change of a shown card cross-fades.
    void present(bool shown, const QString& headline, const std::optional<QString>& note, PreviewLoading::Action retry,
                 PreviewLoading::Action saver, bool withActions);
    bool isShown() const { return shown_; }
    QString headline() const { return headline_; }
    std::optional<QString> note() const { return note_; }
    OverlayActions* actions() const { return actions_; }
    double opacity() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild(PreviewLoading::Action retry, PreviewLoading::Action saver, bool withActions);
    void fadeTo(double target);
    void fadeTick();

    bool shown_ = false;
    QString headline_;
    std::optional<QString> note_;
    bool withActions_ = false;
    bool hasRetry_ = false;
    bool hasSaver_ = false;
    StyledText* headlineText_;
    StyledText* noteText_;
    OverlayActions* actions_ = nullptr;
    ScaleFadeEffect* effect_;
    QPointer<QWidget> ghost_;   // the card as it was, fading out over the new one
    ClockTimer* fade_ = nullptr;
    double fadeFrom_ = 0;
    double fadeTarget_ = 0;
    qint64 fadeStartMs_ = 0;
};
