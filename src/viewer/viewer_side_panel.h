#pragma once

#include "viewer/viewer_side.h"
#include "widgets/side_panel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class Halo;

// The column at the viewer's right edge that shows the phone's files or settings beside the
// running stream. It is the focus scope of what it shows: while the focus is inside, keys are
// the panel's. Both pages stay built while the user switches between them, so each keeps its
// folders, scroll and sub-pages until the panel closes.
class ViewerSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int lineWidth = 1;

    explicit ViewerSidePanel(QWidget* parent = nullptr);

    // Holds the page of `side` keyed `key`, made afresh from `root` when the key is new, or an
    // empty box without a key. The page's stack closes through `onClose`, never on Escape.
    void keep(ViewerSide side, const std::optional<QString>& key, const SidePanelPages::Builder& root,
              const std::function<void()>& onClose);
    // Shows the page of `side` only, or nothing.
    void showOnly(std::optional<ViewerSide> side);

    SidePanelPages* pages(ViewerSide side) const;
    std::optional<QString> key(ViewerSide side) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Page {
        QPointer<SidePanelPages> pages;
        std::optional<QString> key;
    };
    Page& at(ViewerSide side) { return pages_[std::size_t(side)]; }
    const Page& at(ViewerSide side) const { return pages_[std::size_t(side)]; }

    std::array<Page, 2> pages_;
    std::optional<ViewerSide> shown_;
    QPointer<Halo> shadow_;
};
