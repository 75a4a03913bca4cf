#pragma once

#include "theme/color_ref.h"

#include <QString>
#include <QWidget>

#include <optional>

class StyledText;

// One label and value line of an order ("Amount", "Coupon WELCOME20", "Runs to").
class OrderLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int gapBelow = 9;

    OrderLine(const QString& label, const QString& value, std::optional<ColorRef> valueColor = std::nullopt,
              QWidget* parent = nullptr);

    QString label() const;
    QString value() const;
    void setLabel(const QString& label);
    void setValue(const QString& value);
    // The value's colour: the given one, else the primary text colour.
    QColor valueColor() const;

private:
    void name();

    StyledText* label_;
    StyledText* value_;
    std::optional<ColorRef> color_;
};
