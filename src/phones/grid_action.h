#pragma once

#include "theme/color_ref.h"
#include "widgets/press_scale.h"

#include <QString>

#include <functional>
#include <optional>

struct IconSpec;

// One tile of a phone's action grid: a round icon plate, the label and a short value line
// under it. A tile with a disabled reason is drawn dimmed but still reacts: a tap then runs
// its disabled tap instead. Screen readers hear the label, value and reason, joined by ", ".
class GridAction : public PressScale {
    Q_OBJECT
public:
    struct Spec {
        const IconSpec* icon = nullptr;
        QString label{};
        Action onTap{};
        std::optional<QString> value{};
        std::optional<ColorRef> valueColor{};   // the tertiary text colour unless given
        QString reason{};
        Action onDisabledTap{};
    };

    static constexpr qreal plate = 50;
    static constexpr qreal plateIcon = 22;
    static constexpr qreal plateGap = 7;
    static constexpr qreal valueLine = 15;
    static constexpr qreal bottomGap = 12;

    explicit GridAction(Spec spec, QWidget* parent = nullptr);
    GridAction(const IconSpec& icon, const QString& label, Action tap, QWidget* parent = nullptr);

    QString label() const { return spec_.label; }
    // None: the value line stays empty.
    std::optional<QString> value() const { return spec_.value; }
    void setValue(std::optional<QString> value, std::optional<ColorRef> color = std::nullopt);
    QColor valueColor() const;
    QString reason() const { return spec_.reason; }
    // Empty: the tile runs its tap again; else it is dimmed and runs its disabled tap.
    void setReason(const QString& reason);

    static QString spokenOf(const QString& label, const std::optional<QString>& value, const QString& reason);

protected:
    QSize faceSizeHint() const override;
    QSize faceMinimumSizeHint() const override;
    void paintFace(QPainter& painter, const QRectF& face) override;

private:
    void refresh();

    Spec spec_;
};
