#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>

class QVariantAnimation;
class ScaleFadeEffect;

// Holds the floating add pill of the phones pane and shows or hides it: over 220 ms it fades
// and grows in with an overshooting ease, and fades and shrinks out with an accelerating one;
// under reduced motion it changes at once. A hidden pill takes no clicks and is not announced.
class AddPillSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{220};
    static constexpr qreal startScale = 0.85;

    explicit AddPillSwitch(QWidget* pill, QWidget* parent = nullptr);

    QWidget* pill() const { return pill_; }
    bool isShown() const { return shown_; }
    void setShown(bool shown);
    // 0 hidden … 1 shown, as painted now (the overshoot may pass 1 on the way in).
    qreal progress() const { return progress_; }

    QSize sizeHint() const override;

private:
    void apply(qreal progress);

    QPointer<QWidget> pill_;
    ScaleFadeEffect* effect_;
    QVariantAnimation* animation_;
    bool shown_ = false;
    qreal progress_ = 0;
};
