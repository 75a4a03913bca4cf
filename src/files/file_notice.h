#pragma once

#include "widgets/press_scale.h"

#include <QWidget>

class AppTextButton;
class StyledText;

// A centred notice filling the list area, followed by screen readers, with an optional text
// button under it.
class FileNotice : public QWidget {
    Q_OBJECT
public:
    explicit FileNotice(QWidget* parent = nullptr);

    // No action when `actionLabel` is empty.
    void set(const QString& text, const QString& actionLabel = {}, PressScale::Action action = {});
    QString text() const;
    AppTextButton* action() const { return action_; }

private:
    StyledText* text_;
    AppTextButton* action_;
};
