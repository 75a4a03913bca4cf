#pragma once

#include <QWidget>

// The layer over a navigator's pages that holds its overlay entries (the toast, tip cards). It
// covers the navigator but is masked to its entries, so clicks beside them reach the page
// below; with no entry it is hidden.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget* parent);

    // Inserts `entry` at the top of the layer; the layer owns it until it is removed.
    void insert(QWidget* entry);
    // Takes `entry` out and deletes it; false when it is not an entry of this layer.
    bool remove(QWidget* entry);
    bool contains(const QWidget* entry) const;

    // The part of `entry` (in its own coordinates) that takes clicks, when that is less than
    // the whole entry (a card painting its shadow around itself).
    static void setHitRect(QWidget* entry, const QRect& rect);

    // The overlay that `context` lives in: the one it sits in, else its nearest navigator's.
    static OverlayLayer* of(const QWidget* context);
    // The window's root overlay: its outermost navigator's.
    static OverlayLayer* rootOf(const QWidget* context);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshMask();
};
