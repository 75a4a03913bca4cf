#pragma once

#include "widgets/press_scale.h"

// The line at the foot of the sign-in and registration forms: plain lead text followed by an
// accented link. The whole line is the target, so a press on the lead text follows the link.
class AuthFooterLink : public QWidget {
    Q_OBJECT
public:
    static constexpr int spaceAbove = 15;
    static constexpr int spaceBelow = 25;
    static constexpr qreal leadSize = 13;
    static constexpr qreal leadHeight = 1.2;

    AuthFooterLink(const QString& leadText, const QString& linkText, PressScale::Action onTap, QWidget* parent = nullptr);

    PressScale* target() const { return target_; }

private:
    PressScale* target_;
};
