#pragma once

#include "theme/modal_styles.h"
#include "theme/single_child_frame.h"
#include "widgets/modal_route.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>

#include <functional>

class Navigator;

struct SidePanelOptions {
    qreal inset = 0;     // from the window's left edge, for a left panel
    bool left = false;
    qreal width = 480;

    // A window narrower than the panel plus 120 px of room shows the panel across all of it.
    bool fillsWindow(qreal windowWidth) const { return windowWidth < inset + width + 120; }
    QRectF rectIn(const QSizeF& window) const;
};

// Views in a panel reach its close operation through this.
class SidePanel {
public:
    SidePanel() = delete;

    // Whether `context` lies inside a side panel, modal or inline.
    static bool of(const QWidget* context);
    static bool contains(const QWidget* context) { return of(context); }
    // Closes the enclosing panel; outside any panel, closes the window's topmost modal element,
    // else pops the root navigator's top page (never its first).
    static void close(const QWidget* context);
    // A page's way back: the page under it, or, from a panel's first page, closing the panel.
    static std::function<void()> back(QWidget* page);
    // The navigator under the panel that encloses `context`: the one holding the view that opened
    // a modal panel, or the one holding an inline panel. Null outside any panel, or once the
    // opener has gone. A view leaving for good pops this one, as the panel's own stack is only
    // the panel.
    static Navigator* underneath(const QWidget* context);
};

// A panel's own stack of pages with its close operation. The pages live on a navigator of the
// panel, so pages opened from inside it (pushScreen) replace the panel's page and answer their
// opener. The first page comes from the builder; popping it closes the panel at the next turn
// of the event loop. With `escapeCloses`, Escape closes it while nothing modal lies above it.
class SidePanelPages : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    SidePanelPages(const Builder& builder, std::function<void()> onClose, bool escapeCloses, QWidget* parent = nullptr,
                   const style::SidePanel& st = style::SidePanel::standard());
    ~SidePanelPages() override;

    void push(QWidget* page);
    void pop();
    int depth() const;
    QWidget* top() const;
    Navigator* navigator() const { return navigator_; }
    void close();

    static SidePanelPages* of(const QWidget* context) { return nearestAncestor<SidePanelPages>(context); }

private:
    Navigator* navigator_;
    std::function<void()> onClose_;
    bool escapeCloses_;
};

// A modal side panel: a full-height pane sliding in over a dimmed barrier; any press beside it
// closes it, as does Escape while it is on top.
class SidePanelRoute : public ModalRoute {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds duration{200};

    SidePanelRoute(const SidePanelPages::Builder& builder, const QString& label, const SidePanelOptions& options,
                   const style::SidePanel& st = style::SidePanel::standard());

    QWidget* panel() const { return panel_; }
    SidePanelPages* pages() const { return pages_; }
    // The view the panel was opened from; null once it went.
    QWidget* opener() const { return opener_; }
    void setOpener(QWidget* opener) { opener_ = opener; }

protected:
    void placeContent() override;
    QList<QWidget*> cards() const override { return {panel_}; }
    void paintSnapshot(QPainter& painter, QWidget* card, const QPixmap& snapshot, qreal shown) override;
    void pressedOutside(const QPoint& position) override;
    void escapePressed() override;

private:
    const style::SidePanel& st_;
    SidePanelOptions options_;
    QWidget* panel_;
    SidePanelPages* pages_;
    QPointer<QWidget> opener_;
};

// Opens a side panel whose first page `builder` makes; `label` names the area beside it
// ("Close notifications"). Completes when the panel closes.
QCoro::Task<> showSidePanel(QWidget* context, const SidePanelPages::Builder& builder, const QString& label,
                            const SidePanelOptions& options = {});
