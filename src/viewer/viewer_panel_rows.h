#pragma once

#include "widgets/press_scale.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class ClockTimer;
class ClockTween;
class Spinner;
struct IconSpec;

// One labelled row of the wide viewer panel: icon, label, shortcut text, and a status with its
// dot or a spinner. Drawn in the on-device scheme; the hover tint eases over 120 ms.
class PanelAction final : public PressScale {
    Q_OBJECT
public:
    static constexpr int rowHeight = 36;
    static constexpr int iconSize = 16;
    static constexpr int iconGap = 11;
    static constexpr qreal labelSize = 13;
    static constexpr int spinnerSize = 13;
    static constexpr int dotSize = 6;
    static constexpr qreal pressFactor = 0.98;
    static constexpr std::chrono::milliseconds hoverTime{120};

    struct Look {
        const IconSpec* icon = nullptr;
        QString label;
        QString shortcut;
        bool danger = false;
        std::optional<QString> semanticLabel;
        std::optional<QString> status;
        bool active = false;
        bool busy = false;   // a spinner instead of the status; taps are ignored
    };

    PanelAction(Look look, Action action, QWidget* parent = nullptr);
    void setLook(Look look);
    void setAction(Action action);
    const Look& look() const { return look_; }
    QString faceText() const override { return look_.label; }
    bool spinning() const;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    Look look_;
    Action action_;
    ClockTween* hover_;
    Spinner* spinner_;
};

// One icon button of the compact rail: 40 × 38 with a 17-pixel icon and its label as a tooltip
// above it after 350 ms. Gold while active, red when it is a danger icon.
class RailIcon final : public PressScale {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 40;
    static constexpr int buttonHeight = 38;
    static constexpr int iconSize = 17;
    static constexpr std::chrono::milliseconds tipDelay{350};

    struct Look {
        const IconSpec* icon = nullptr;
        QString label;
        bool active = false;
        bool danger = false;
    };

    RailIcon(Look look, Action action, QWidget* parent = nullptr);
    void setLook(Look look);
    void setAction(Action action);
    const Look& look() const { return look_; }
    QString faceText() const override { return look_.label; }
    // The tooltip is showing.
    bool tipShown() const;

protected:
    void paintFace(QPainter& painter, const QRectF& face) override;
    QSize faceSizeHint() const override { return {buttonWidth, buttonHeight}; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showTip();

    Look look_;
    Action action_;
    ClockTween* hover_;
    ClockTimer* tipTimer_;
    bool tipShown_ = false;
};

// The rail's connection dot: 8 pixels in the quality's on-device colour, its tooltip the
// quality and latency, after the same delay as the icons'.
class RailDot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotSize = 8;
    RailDot(QWidget* parent = nullptr);
    void set(QColor color, QString tip);
    QString tip() const { return tip_; }
    QSize sizeHint() const override { return {RailIcon::buttonWidth, RailIcon::buttonHeight - 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor color_;
    QString tip_;
    ClockTimer* tipTimer_;
};
