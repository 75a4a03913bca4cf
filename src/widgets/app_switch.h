#pragma once

#include "theme/button_styles.h"
#include "widgets/press_scale.h"

#include <functional>

class Tween;

// An on/off switch, 44 × 26. It shows the value it is given; a tap asks the change action for
// the opposite value, and the owner sets it. Without a change action it does not react.
class AppSwitch : public PressScale {
    Q_OBJECT
public:
    using ChangeAction = std::function<void(bool value)>;
    AppSwitch(bool value, ChangeAction onChanged, const QString& semanticLabel = {}, QWidget* parent = nullptr,
              const style::Switch& st = style::Switch::standard());

    bool value() const { return value_; }
    void setValue(bool value);
    void setChangeAction(ChangeAction onChanged);
    qreal position() const;   // 0 off … 1 on, while sliding in between

    AccessibleNode accessibleNode() const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    void toggle();

    const style::Switch& st_;
    bool value_;
    ChangeAction onChanged_;
    Tween* slide_;
};
