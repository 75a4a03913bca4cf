#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class AppIconButton;
class StyledText;

// The quantity of an order: one fewer, the value, one more, within the bounds given.
class Stepper : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileSide = 28;
    static constexpr int iconSide = 13;
    static constexpr qreal pressFactor = 0.92;

    Stepper(int value, int minimum, int maximum, std::function<void(int)> onChanged, QWidget* parent = nullptr);

    void setValue(int value);
    int value() const { return value_; }
    AppIconButton* minusButton() const { return minus_; }
    AppIconButton* plusButton() const { return plus_; }
    QWidget* valueBox() const { return box_; }

private:
    void refresh();

    int value_;
    int minimum_;
    int maximum_;
    std::function<void(int)> onChanged_;
    AppIconButton* minus_;
    QWidget* box_;
    StyledText* text_;
    AppIconButton* plus_;
};

// A small tag of an order: the region, the Android version.
class OrderChip : public QWidget {
    Q_OBJECT
public:
    explicit OrderChip(const QString& text, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText* text_;
};
