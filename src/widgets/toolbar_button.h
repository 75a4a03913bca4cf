#pragma once

#include "theme/toolbar_styles.h"
#include "widgets/press_scale.h"

struct IconSpec;

// The compact button of pane toolbars: a 28 high box with an icon and, unless the pane dropped
// it for room, a label. Filled with the accent when primary, tinted when selected (a filter in
// use, a toggled mode). The label names the button for screen readers even when it is not drawn.
// The hover tint lies under the face, so it shows only through a see-through one (selected).
class ToolbarButton : public PressScale {
    Q_OBJECT
public:
    struct Options {
        const IconSpec* icon = nullptr;   // none: the box without an icon
        QString label;
        Action onTap;
        bool primary = false;
        bool enabled = true;
        bool selected = false;
        bool showLabel = true;
    };

    explicit ToolbarButton(Options options, QWidget* parent = nullptr,
                           const style::ToolbarButton& st = style::ToolbarButton::standard());

    // The width a labelled button needs for `label` at the current text scale: `extra` plus the
    // 22 pixels of frame (which never scale) plus the label's width on one line, rounded up.
    // With the default extra this is the button's own width, so a pane can tell which labels
    // still fit.
    static qreal measure(const QString& label, qreal extra = 20,
                         const style::ToolbarButton& st = style::ToolbarButton::standard());

    QString label() const { return options_.label; }
    void setLabel(const QString& label);
    void setIcon(const IconSpec& icon);
    bool isPrimary() const { return options_.primary; }
    void setPrimary(bool primary);
    bool isSelected() const { return options_.selected; }
    void setSelected(bool selected);
    bool showsLabel() const { return options_.showLabel; }
    void setShowLabel(bool show);

    QString faceText() const override { return options_.label; }

    // The colours the face is painted in now.
    struct Look {
        QColor border;
        QColor icon;
        QColor label;
    };
    Look look() const;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;

private:
    void relabel();

    const style::ToolbarButton& st_;
    Options options_;
};
