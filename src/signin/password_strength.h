#pragma once

#include "theme/app_colors.h"
#include "theme/color_ref.h"

#include <QString>
#include <QWidget>

class StyledText;
class Tween;

// How strong a typed password looks, shown only: it never blocks registration. One point each
// for 8 or more characters, for upper- and lower-case letters together, and for a digit or a
// symbol.
struct PasswordStrength {
    int score = 0;   // 0 to 3
    QString label;   // empty for 0
    ColorRef color = &AppColors::textMuted;

    static PasswordStrength of(const QString& password);
};

// Three bars, the first `score` of them in the strength's colour, and its label after them.
class PasswordStrengthMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int bars = 3;
    static constexpr qreal barHeight = 3;
    static constexpr qreal barGap = 5;
    static constexpr int labelGap = 10;

    explicit PasswordStrengthMeter(QWidget* parent = nullptr);

    void setPassword(const QString& password);
    const PasswordStrength& strength() const { return strength_; }
    // The colour bar `index` is painted in now.
    QColor barColor(int index) const;
    QString labelText() const;

private:
    class Bars;
    PasswordStrength strength_;
    PasswordStrength previous_;
    Tween* change_;
    Bars* bars_;
    StyledText* label_;
};
