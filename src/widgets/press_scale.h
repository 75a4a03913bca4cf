#pragma once

#include "theme/press_style.h"
#include "util/lifetime.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class Halo;
class ScaleFadeEffect;
class Tween;

// The press flags a pressable control shows its content (hovered and pressed only while it
// is active).
struct PressState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;   // keyboard focus, the ring showing

    // The state of the nearest enclosing PressScale; its pressStateChanged() tells of changes.
    static std::optional<PressState> of(const QWidget* context);
    bool operator==(const PressState&) const = default;
};

// What a control tells screen readers.
struct AccessibleNode {
    enum class Role { none, button, link, toggle, checkbox };
    Role role = Role::none;
    QString label;
    bool enabled = true;
    bool actionable = false;             // a press runs something
    bool labelReplacesContent = false;   // the children's own semantics are hidden
    std::optional<bool> checked;         // toggles and check boxes
    bool mixed = false;
    std::optional<bool> selected;
    bool inMutuallyExclusiveGroup = false;   // Qt's accessibility has no such state: not exposed
    bool longPressable = false;              // a long press runs something besides the tap
};

// The one pressable primitive under every tappable thing: hover tint, press shrink, disabled
// dimming, keyboard focus ring, Enter and Space, pointing-hand cursor, right click, minimum
// tap target and screen-reader semantics. Controls subclass it and paint their face in
// paintFace(); rows and tiles made of child widgets put them in as its content instead.
//
// A control is active when it is enabled and has a tap or long-press action; only active
// controls react and report hovered and pressed. Its tint, ring, dimming and timing come from
// the press style it is given.
class PressScale : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using SecondaryAction = std::function<void(const QPoint& globalPosition)>;

    static constexpr std::chrono::milliseconds longPressDelay{500};
    static constexpr qreal touchSlop = 18;   // a press that travels further is no tap

    explicit PressScale(qreal pressFactor, QWidget* parent = nullptr,
                        const style::Press& st = style::Press::standard());
    ~PressScale() override;

    // The face as child widgets; it is centred in the hit area and scaled and faded as a whole.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void setTapAction(Action action);
    void setLongPressAction(Action action);
    void setSecondaryTapAction(SecondaryAction action);
    bool hasTapAction() const { return bool(tapAction_); }
    bool hasLongPressAction() const { return bool(longPressAction_); }

    qreal pressFactor() const { return pressFactor_; }
    void setPressFactor(qreal factor);
    void setHaptic(bool haptic) { haptic_ = haptic; }
    bool haptic() const { return haptic_; }
    void setHoverFill(bool on);
    void setDimmed(bool dimmed);
    bool isDimmed() const { return dimmed_; }
    // The whole control at this opacity, beneath its own feedback. The content's one effect
    // carries both: Qt draws a graphics effect inside another one with a second painter on
    // the same device, and loses the inner picture.
    void setFaceOpacity(qreal opacity);
    qreal faceOpacity() const { return faceOpacity_; }
    void setSemanticLabel(const QString& label) { semanticLabel_ = label; }
    QString semanticLabel() const { return semanticLabel_; }
    void setSemantics(bool on) { semantics_ = on; }
    bool semantics() const { return semantics_; }
    // The hit area is at least this big, the face centred in it.
    void setMinimumTapSize(std::optional<QSizeF> size);
    void setMinimumTapSize(qreal side) { setMinimumTapSize(QSizeF(side, side)); }
    std::optional<QSizeF> minimumTapSize() const { return minimumTapSize_; }
    void setSelected(std::optional<bool> selected);
    void setInMutuallyExclusiveGroup(bool on) { exclusive_ = on; }
    void setLink(bool link) { link_ = link; }
    void setFocusRadius(qreal radius);
    qreal focusRadius() const { return focusRadius_; }
    // Distance of the ring from the face; negative draws it inside.
    void setFocusGap(qreal gap);
    void setTabStop(bool on);
    bool isTabStop() const { return tabStop_; }

    bool isActive() const;
    PressState pressState() const;
    qreal currentScale() const;
    qreal currentOpacity() const;
    // The control's face inside the hit area.
    QRectF faceRect() const;

    // What Enter, Space and a screen reader's press run: the tap (with its haptic impact),
    // else the long press.
    void activate();
    // What a screen reader's long press runs when the control also has a tap.
    void activateLongPress();

    virtual AccessibleNode accessibleNode() const;
    // What a screen reader announces when no semantic label is given: the control's own
    // label, or the text of the labels in its content.
    virtual QString faceText() const;

    const style::Press& pressStyle() const { return *st_; }
    // The opacity of disabled and dimmed controls in the current palette.
    qreal disabledOpacity() const { return st_->disabledOpacity(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // A content whose text wraps grows the control at a narrow width instead of being cut.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void pressStateChanged();
    void feedbackChanged();   // scale or opacity moved

protected:
    virtual void paintFace(QPainter& painter, const QRectF& face);
    virtual QSize faceSizeHint() const;
    virtual QSize faceMinimumSizeHint() const;
    // Whether the control counts as enabled; a button that also needs its action overrides.
    virtual bool isPressEnabled() const { return isEnabled(); }
    // Re-reads everything that decides activity, focus, cursor, dimming and right clicks.
    void refreshState();
    // Called at the end of refreshState(), for controls with state of their own to follow.
    virtual void stateRefreshed() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void handleTap();
    void handleLongPress();
    void cancelPress();
    void setPressed(bool pressed);
    void setHovered(bool hovered);
    void setFocusRing(bool shown);
    void placeContent();
    void applyFeedback();
    void paintRing(QPainter& painter, const QRectF& target);

    const style::Press* st_;
    QPointer<QWidget> content_;
    ScaleFadeEffect* effect_ = nullptr;
    QPointer<Halo> ring_;   // lives in an ancestor, which may delete it first
    Tween* scale_;
    Tween* dim_;   // 0 = full opacity, 1 = the disabled opacity
    std::unique_ptr<ClockTimer> longPressTimer_;

    Action tapAction_;
    Action longPressAction_;
    SecondaryAction secondaryAction_;
    qreal pressFactor_;
    bool haptic_ = false;
    bool hoverFill_ = true;
    bool dimmed_ = false;
    qreal faceOpacity_ = 1;
    QString semanticLabel_;
    bool semantics_ = true;
    std::optional<QSizeF> minimumTapSize_;
    std::optional<bool> selected_;
    bool exclusive_ = false;
    bool link_ = false;
    qreal focusRadius_;
    qreal focusGap_;
    bool tabStop_ = true;

    bool pressed_ = false;
    bool hovered_ = false;      // the pointer is over the control, active or not
    bool focusRing_ = false;
    bool ringBeforeDeactivation_ = false;
    bool tracking_ = false;
    bool longPressed_ = false;
    QPointF pressPosition_;
    Lifetime life_;   // last: it ends before what its callbacks touch
};
