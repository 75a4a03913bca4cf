#pragma once

#include "theme/single_child_frame.h"

#include <QColor>

// Tells the views inside it which colour lies under them (a side panel's ground rather than
// the window's), so that fading edges and cut-outs blend in. Read through AppColors::pageOf.
class PanelGround : public SingleChildFrame {
    Q_OBJECT
public:
    explicit PanelGround(const QColor& color, QWidget* child = nullptr, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);   // notifies only when the colour differs

    static PanelGround* of(const QWidget* context) { return nearestAncestor<PanelGround>(context); }

signals:
    void colorChanged(const QColor& color);

private:
    QColor color_;
};
