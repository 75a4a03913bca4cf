#pragma once

#include <QColor>

// A colour a control keeps between paints: either fixed, or a palette token read each time it
// is resolved, so that controls given a token follow a palette switch.
//   ColorRef border = &AppColors::border;   ColorRef mark = QColor(0xFFE5484D);
class ColorRef {
public:
    using Token = QColor (*)();

    ColorRef(Token token) : token_(token) {}   // NOLINT: converting on purpose
    ColorRef(const QColor& fixed) : fixed_(fixed) {}   // NOLINT
    ColorRef(Qt::GlobalColor fixed) : fixed_(fixed) {}   // NOLINT

    QColor resolve() const { return token_ ? token_() : fixed_; }
    Token token() const { return token_; }   // null for a fixed colour
    QColor operator()() const { return resolve(); }

    bool operator==(const ColorRef& other) const { return token_ == other.token_ && fixed_ == other.fixed_; }

private:
    Token token_ = nullptr;
    QColor fixed_;
};
