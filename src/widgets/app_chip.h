#pragma once

#include "theme/button_styles.h"
#include "widgets/press_scale.h"

class Tween;

// A selectable pill: accent-tinted when selected, plain surface otherwise; the change of look
// animates.
class AppChip : public PressScale {
    Q_OBJECT
public:
    AppChip(const QString& label, bool selected, Action tap, QWidget* parent = nullptr,
            const style::Chip& st = style::Chip::standard());

    QString label() const { return label_; }
    QString faceText() const override { return label_; }
    void setLabel(const QString& label);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    const style::Chip& st_;
    QString label_;
    bool selected_;
    Tween* look_;   // 0 = plain, 1 = selected
};
