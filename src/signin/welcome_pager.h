#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// Pages side by side, one in view: dragged with the mouse or moved by a sideways wheel, each
// move settling on a page over a short ease-out.
class WelcomePager : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal dragSlop = 8;
    static constexpr qreal flipShare = 0.15;   // a drag this far along the width turns the page
    static constexpr int wheelNotch = 120;

    WelcomePager(QList<QWidget*> pages, std::chrono::milliseconds duration, QWidget* parent = nullptr);

    int page() const { return settled_; }
    qreal offset() const { return offset_; }
    bool isMoving() const;
    // Moves to `page`, animated unless the platform asks for reduced motion.
    void animateTo(int page);
    // Called whenever the view comes to rest on a page other than the last one it rested on.
    void onSettled(std::function<void(int)> settled) { onSettled_ = std::move(settled); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOffset(qreal offset);
    void settle(int page);

    QList<QWidget*> pages_;
    QVariantAnimation* animation_;
    qreal offset_ = 0;
    int target_ = 0;
    int settled_ = 0;
    std::function<void(int)> onSettled_;
    bool pressing_ = false;
    bool dragging_ = false;
    qreal pressX_ = 0;
    qreal pressOffset_ = 0;
    int wheel_ = 0;
};
