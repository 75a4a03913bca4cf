#pragma once

#include "theme/text_field_style.h"

#include <QWidget>

#include <functional>

class AppTextButton;
class StyledText;

// The error line under an input: the message in caption size and the error colour, read out
// when it appears or changes; with both an action label and an action, a text button follows
// it, on the next line when they do not fit side by side.
class FieldError : public QWidget {
    Q_OBJECT
public:
    FieldError(const QString& message, const QString& actionLabel = {}, std::function<void()> onAction = {},
               QWidget* parent = nullptr, const style::FieldError& st = style::FieldError::standard());

    QString message() const;
    void setMessage(const QString& message);
    void setAction(const QString& label, std::function<void()> onAction);
    AppTextButton* actionButton() const { return action_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readOut();

    StyledText* text_;
    AppTextButton* action_ = nullptr;
};
