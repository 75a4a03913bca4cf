#pragma once

#include "theme/button_styles.h"
#include "widgets/press_scale.h"

#include <functional>

class Tween;

// A check box of a given size (16 or 18): ticked, partly ticked (a dash while the value is
// off) or empty. A tap asks the change action for the opposite of the value. Without a change
// action it is a plain picture: no tap target, no semantics.
class AppCheckbox : public PressScale {
    Q_OBJECT
public:
    using ChangeAction = std::function<void(bool value)>;
    AppCheckbox(bool value, ChangeAction onChanged, qreal size = 18, const QString& semanticLabel = {},
                QWidget* parent = nullptr, const style::Checkbox& st = style::Checkbox::standard());

    bool value() const { return value_; }
    void setValue(bool value);
    bool isPartial() const { return partial_; }
    void setPartial(bool partial);
    void setChangeAction(ChangeAction onChanged);
    qreal boxSize() const { return size_; }
    bool showsOn() const { return value_ || partial_; }

    AccessibleNode accessibleNode() const override;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    void changed();

    const style::Checkbox& st_;
    bool value_;
    bool partial_ = false;
    bool lastMarkWasCheck_;   // what to fade out when turning off
    qreal size_;
    ChangeAction onChanged_;
    Tween* on_;
};
