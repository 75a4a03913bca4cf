#pragma once

#include "theme/single_child_frame.h"

#include <optional>

// The pane a screen is shown in, so that the screen picks its layout from the pane's width
// rather than the window's. The width is the frame's own unless the shell sets it.
class PaneScope : public SingleChildFrame {
    Q_OBJECT
public:
    explicit PaneScope(QWidget* child = nullptr, QWidget* parent = nullptr);

    qreal paneWidth() const;
    // Pins the width the pane reports; nullopt follows the frame's own width again.
    void setPaneWidth(std::optional<qreal> width);

    static PaneScope* of(const QWidget* context) { return nearestAncestor<PaneScope>(context); }
    // The width of the nearest enclosing pane, or nullopt outside any. The context
    // repaints and re-lays out when that width changes.
    static std::optional<qreal> widthOf(QWidget* context);

signals:
    void widthChanged(qreal width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void announce(qreal before);

    std::optional<qreal> pinned_;
};
