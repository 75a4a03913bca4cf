#pragma once

#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <QString>

struct IconSpec;
class Tween;

// A row of the full sidebar: a section, or the notifications with their unread count in a
// pill. 40 high, the icon, the label and the pill; selected rows on the soft accent.
class SidebarRow final : public PressScale {
    Q_OBJECT
public:
    static constexpr int height = 40;

    SidebarRow(const IconSpec& icon, const QString& label, QWidget* parent = nullptr);

    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    void setCount(int count);
    int count() const { return count_; }
    // What the count pill reads; empty while there is no pill.
    QString countText() const { return count_ > 0 ? QString::number(count_) : QString(); }
    QString label() const { return label_; }

protected:
    QSize faceSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    void relabel();

    const IconSpec& icon_;
    QString label_;
    int count_ = 0;
    bool chosen_ = false;
    Tween* chosenLook_;
    Tween* hoverLook_;
};

// An item of the sidebar's rail: a 44 × 40 box with the icon in the middle, an accent dot
// while its count is above 0, the label as its tooltip. The tooltip shows beside the rail,
// over the item's middle, rather than at the pointer.
class SidebarRailItem final : public PressScale {
    Q_OBJECT
public:
    SidebarRailItem(const IconSpec& icon, const QString& label, QWidget* parent = nullptr);

    void setChosen(bool chosen);
    bool chosen() const { return chosen_; }
    void setCount(int count);
    QString label() const { return label_; }

    // Where a tooltip of `size` goes for an item whose middle is at `target`, inside `bounds`
    // (the window, in the same coordinates): at least `tooltipMargin` from its edges where it
    // fits, centred on the item across, and above the middle unless there is no room there.
    static constexpr int tooltipMargin = 56;
    static QRect tooltipPlace(QPoint target, QSize size, const QRect& bounds);

protected:
    bool event(QEvent* event) override;
    QSize faceSizeHint() const override { return {44, 40}; }
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    const IconSpec& icon_;
    QString label_;
    int count_ = 0;
    bool chosen_ = false;
};

// The semantic label of a row or rail item with a count: "Notifications, 12 unread".
QString sidebarCountLabel(const QString& label, int count);

// A small icon in a pressable box, as the sidebar's fold, new-group and switch-account
// buttons are: no ground of its own but the hover fill, the icon centred in `box`.
class SidebarIconButton final : public PressScale {
    Q_OBJECT
public:
    SidebarIconButton(const IconSpec& icon, qreal iconSize, QSizeF box, qreal pressFactor, ColorRef color,
                      const QString& label, QWidget* parent = nullptr);

protected:
    QSize faceSizeHint() const override { return box_.toSize(); }
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    const IconSpec& icon_;
    qreal iconSize_;
    QSizeF box_;
    ColorRef color_;
};
