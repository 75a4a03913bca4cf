#pragma once

#include "widgets/press_scale.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class KeyHint;

// The three keys under the picture.
enum class NavShape { back, home, recents };

// The glyph of a navigation key, centred on `box`: a left triangle, a circle or a rounded square.
void paintNavGlyph(QPainter& painter, NavShape shape, const QRectF& box, const QColor& colour);

// One navigation key: its glyph, shrinking when pressed; its label for screen readers.
class NavKey : public PressScale {
    Q_OBJECT
public:
    static constexpr int side = 40;
    static constexpr qreal pressFactor = 0.88;
    static constexpr qreal stroke = 1.8;

    NavKey(NavShape shape, const QString& label, Action tap, QWidget* parent = nullptr);
    NavShape shape() const { return shape_; }

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override { return {side, side}; }

private:
    NavShape shape_;
};

// Back, Home and Recents, evenly spaced in a row at most 320 wide, centred in its strip; each
// shows its Ctrl shortcut while Ctrl is held.
class NavKeys : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;
    static constexpr int widest = 320;
    static constexpr int badgeRaise = 10;

    // `press` takes "back", "home" or "app_switch".
    explicit NavKeys(std::function<void(const QString& key)> press, QWidget* parent = nullptr);

    const QList<NavKey*>& keys() const { return keys_; }
    const QList<KeyHint*>& hints() const { return hints_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<NavKey*> keys_;
    QList<KeyHint*> hints_;
};
