#pragma once

#include "theme/surface_styles.h"
#include "widgets/press_scale.h"

// The last row of a group that lists only some items: "View all " and the count, right-aligned.
class ViewAllRow : public PressScale {
    Q_OBJECT
public:
    ViewAllRow(int count, Action onTap, QWidget* parent = nullptr, const style::ViewAllRow& st = style::ViewAllRow::standard());

    QString text() const;
    QString faceText() const override { return text(); }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    const style::ViewAllRow& st_;
    int count_;
};
