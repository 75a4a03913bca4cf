#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class DeviceArtwork;
class MeterBar;
class QVariantAnimation;
class ScaleFadeEffect;
class StatusDot;
class StyledText;
class Tween;
struct Plan;

// A value t that runs from 0 to 1 over a period and repeats, only while it is told to run:
// stopped, it stays where it is and goes on from there when running again. No motion while the
// platform asks for reduced motion.
class WelcomeLoop : public QObject {
    Q_OBJECT
public:
    WelcomeLoop(std::chrono::milliseconds period, std::function<void(qreal)> frame, QObject* parent);

    void setRunning(bool running);
    bool isRunning() const;
    qreal value() const;
    QVariantAnimation* animation() const { return animation_; }

private:
    void follow();

    QVariantAnimation* animation_;
    std::function<void(qreal)> frame_;
    bool wanted_ = false;
};

// The illustration of a slide, drawn on a fixed canvas; its loop runs while its slide is current.
class WelcomeArt : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize canvas{320, 250};

    explicit WelcomeArt(std::chrono::milliseconds period, QWidget* parent = nullptr);
    void setCurrent(bool current);
    WelcomeLoop* loop() const { return loop_; }

protected:
    virtual void frame(qreal t) = 0;
    virtual void currentChanged(bool) {}
    qreal t() const { return t_; }

private:
    WelcomeLoop* loop_;
    qreal t_ = 0;
};

// Slide 0: a phone floating over clouds.
class FloatingPhoneArt final : public WelcomeArt {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds period{6000};
    explicit FloatingPhoneArt(QWidget* parent = nullptr);
    DeviceArtwork* phone() const { return phone_; }

protected:
    void frame(qreal t) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DeviceArtwork* phone_;
};

// Slide 1: a phone at night beside the work it keeps doing.
class NeverSleepsArt final : public WelcomeArt {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds period{7000};
    explicit NeverSleepsArt(QWidget* parent = nullptr);
    DeviceArtwork* phone() const { return phone_; }

protected:
    void frame(qreal t) override;
    void currentChanged(bool current) override;

private:
    struct Activity;
    DeviceArtwork* phone_;
    QList<Activity*> rows_;
    StatusDot* dot_;
};

// Slide 2: a month's calendar filling up and what those days cost.
class PayForDaysArt final : public WelcomeArt {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds period{8000};
    // The plan is read from the application state when the slide is first shown.
    explicit PayForDaysArt(QWidget* parent = nullptr);

    // The plan shown: the catalogue's "cloud" plan, else its first, else none (no price line).
    static const Plan* planOf(const QList<Plan>& plans);
    int days() const { return days_; }
    // The price line's amount; empty without a plan.
    QString chargeText() const;
    // What `days` of the plan cost: a thirtieth of the monthly price a day, to whole cents.
    static qint64 chargeCents(qint64 monthlyCents, int days);
    static int daysAt(qreal t);

protected:
    void frame(qreal t) override;
    void showEvent(QShowEvent* event) override;

private:
    class Calendar;
    void readPlan();

    QWidget* card_;
    bool planRead_ = false;
    StyledText* count_;
    StyledText* charge_ = nullptr;
    Calendar* calendar_;
    qint64 monthlyCents_ = 0;
    int days_ = -1;
};

// One slide: its illustration over a title and a sentence, centred, scrolling when the page
// is too low for it.
class WelcomeSlide : public QWidget {
    Q_OBJECT
public:
    WelcomeSlide(const QString& title, const QString& text, WelcomeArt* art, QWidget* parent = nullptr);

    WelcomeArt* art() const { return art_; }
    QWidget* illustrationBox() const { return box_; }
    void setCurrent(bool current) { art_->setCurrent(current); }
    // Half the page's height, within 140 .. 250.
    static int illustrationHeightFor(int pageHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void place();

    QWidget* column_;
    QWidget* box_;
    WelcomeArt* art_;
    ScaleFadeEffect* fit_;
    StyledText* title_;
    StyledText* text_;
    int scroll_ = 0;
};
