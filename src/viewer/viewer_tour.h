#pragma once

#include "models/preferences.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppTextButton;
class ClockRun;
class PrimaryButton;
class StyledText;

// One step of the viewer's "Getting started" tour.
struct TourStep {
    QString title;
    QString body;
    bool pointsAtControl = false;
    // The step speaks of moving the control: only a control that moves (the orb or the tab)
    // answers it.
    bool aboutMoving = false;
    friend bool operator==(const TourStep&, const TourStep&) = default;
};

// The card of one tour step: heading with progress dots, title, body, "Skip" and "Next"
// ("Got it" on the last step).
class TourCard final : public QWidget {
    Q_OBJECT
public:
    TourCard(std::function<void()> skip, std::function<void()> next, QWidget* parent = nullptr);
    void showStep(const TourStep& step, int index, int count);
    PrimaryButton* nextButton() const { return next_; }
    AppTextButton* skipButton() const { return skip_; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int index_ = 0;
    int count_ = 0;
    StyledText* title_;
    StyledText* body_;
    AppTextButton* skip_;
    PrimaryButton* next_;
};

// The first-open tour over a viewer: a dark scrim over the whole viewer that takes every tap to
// the next step, a round spotlight with a pulsing ring cut out around the control a step points
// at, and the step's card at the top or bottom of the free area, away from the control.
class ViewerTour final : public QWidget {
    Q_OBJECT
public:
    using Done = std::function<void()>;
    // The control on screen that the step names (the orb, the tab, or the button that brings up
    // the controls), none when there is none or it is not placed.
    using Control = std::function<QWidget*(const TourStep&)>;

    static constexpr qreal scrimOpacity = 0.83;
    static constexpr qreal holeDiameter = 80;
    static constexpr qreal ringOpacity = 0.7;
    static constexpr qreal pulseSize = 68;
    static constexpr qreal pulseGrowth = 1.45;
    static constexpr qreal pulseStartOpacity = 0.55;
    static constexpr qreal pulseLine = 1.4;
    static constexpr std::chrono::milliseconds pulsePeriod{1600};
    static constexpr int cardSide = 20;
    static constexpr int cardEdge = 12;
    static constexpr int cardGap = 20;
    // A card across a wide viewer would run its lines too long to read and its two buttons far
    // apart.
    static constexpr int cardMaxWidth = 440;
    // A free area narrower than this (plus the sides) gives the card the tour's whole width.
    static constexpr int cardLeastWidth = 240;

    static QList<TourStep> stepsFor(const Preferences& preferences);

    ViewerTour(const Preferences& preferences, Control control, Done done, QWidget* parent = nullptr);

    // The steps follow the preferences; the index stays within them.
    void setPreferences(const Preferences& preferences);
    int index() const { return index_; }
    const QList<TourStep>& steps() const { return steps_; }
    // The part of the tour that the viewer's columns leave to the picture: the card stays in it.
    // The whole tour when empty.
    void setFreeArea(const QRect& area);
    // The control's rectangle in the tour while the step points at a placed control.
    std::optional<QRectF> spotlight() const;
    // The circle cut out of the scrim around the spotlight's centre (its bounding box).
    std::optional<QRectF> hole() const;
    bool cardAtTop() const;
    bool pulsing() const;
    TourCard* card() const { return card_; }
    // "Next", or a tap on the scrim: the next step, or done after the last.
    void next();
    void skip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void place();
    QRect cardArea() const;

    QList<TourStep> steps_;
    int index_ = 0;
    QRect freeArea_;
    Control control_;
    Done done_;
    TourCard* card_;
    ClockRun* pulse_;
};
