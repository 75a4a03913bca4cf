#pragma once

#include <QWidget>

// The "OR" between the ways of signing in: a hairline, the word, a hairline.
class OrDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int textGap = 12;

    explicit OrDivider(QWidget* parent = nullptr);
};
