#pragma once

#include "theme/single_child_frame.h"

#include <chrono>

class Tween;

// The frame around a phone tile of the pane that shows whether the phone is chosen: a soft
// accent fill and an accent border at 60 % with corners of 16 while chosen, nothing otherwise.
// The change fades over 120 ms, at once under reduced motion.
class ChosenFrame : public SingleChildFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{120};
    static constexpr qreal radius = 16;
    static constexpr qreal borderAlpha = 0.6;
    static constexpr int inset = 6;   // between the frame and the tile, at the sides and below

    explicit ChosenFrame(QWidget* child, QWidget* parent = nullptr);

    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);
    // 0 unmarked … 1 chosen, as painted now.
    qreal shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool chosen_ = false;
    Tween* mark_;
};
