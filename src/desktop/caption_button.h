#pragma once

#include "theme/color_ref.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

enum class CaptionGlyph { menu, sidebar, back, forward, minimize, maximize, restore, close };

// Strokes a title-bar glyph into `box` (10 × 10 in the bar) in `color`.
void paintCaptionGlyph(QPainter& painter, CaptionGlyph glyph, const QRectF& box, const QColor& color);

// A button of the title bar: a glyph centred in a box `width` × 32, a background only while
// hovered or pressed, and the action on a completed click. Disabled buttons dim their glyph and
// do not react. A destructive button turns red with a white glyph while active.
class CaptionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 32;
    static constexpr int glyphSize = 10;
    static inline const QColor destructiveFill{0xC4, 0x2B, 0x1C};

    CaptionButton(CaptionGlyph glyph, const QString& label, int width, std::function<void()> onPressed,
                  QWidget* parent = nullptr);

    void setGlyph(CaptionGlyph glyph, const QString& label);
    CaptionGlyph glyph() const { return glyph_; }
    void setColor(ColorRef color);   // the foreground, read at each paint
    void setDestructive(bool destructive);

    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    bool active() const { return isEnabled() && (hovered_ || pressed_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CaptionGlyph glyph_;
    std::function<void()> onPressed_;
    ColorRef color_{Qt::white};
    bool destructive_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
};
