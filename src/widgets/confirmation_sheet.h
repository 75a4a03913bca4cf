#pragma once

#include "theme/color_ref.h"
#include "theme/modal_styles.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppTextField;
class PressScale;
class PrimaryButton;
struct IconSpec;

struct ConfirmationOptions {
    QString cancelLabel = QStringLiteral("Cancel");
    std::optional<ColorRef> confirmColor;   // accent unless given; ignored when destructive
    std::optional<ColorRef> confirmLabelColor;   // on-accent unless given; for a fill it does not read on
    bool destructive = false;
    const IconSpec* icon = nullptr;
    std::optional<ColorRef> iconColor;      // the confirm button's colour unless given
    QString note;
    std::optional<ColorRef> noteColor;      // warning unless given
    QString typeToConfirm;                  // a word to type before confirming
};

// An icon centred in a rounded square tinted with the icon's colour: the confirmation sheet's
// badge, and the mark of a view that states a problem on its own.
class IconBadge final : public QWidget {
public:
    IconBadge(const IconSpec& icon, std::function<QColor()> color, QWidget* parent = nullptr,
              const style::ConfirmationSheet& st = style::ConfirmationSheet::standard());

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const style::ConfirmationSheet& st_;
    const IconSpec& icon_;
    std::function<QColor()> color_;
};

// The yes-or-no sheet: an optional icon badge, the question, the explanation and a note, an
// optional typed confirmation, the confirm button and the cancel line.
class ConfirmationSheet : public QWidget {
    Q_OBJECT
public:
    ConfirmationSheet(const QString& confirmLabel, const QString& message, const QString& title,
                      const ConfirmationOptions& options, QWidget* parent = nullptr,
                      const style::ConfirmationSheet& st = style::ConfirmationSheet::standard());

    // Typed text confirms when, trimmed and lower-cased, it equals the trimmed, lower-cased word.
    static bool confirms(const QString& typed, const QString& word);

    PrimaryButton* confirmButton() const { return confirm_; }
    PressScale* cancelLine() const { return cancel_; }
    AppTextField* field() const { return field_; }
    QColor buttonColor() const;
    QColor buttonLabelColor() const;
    QColor iconColor() const;
    QColor noteColor() const;

private:
    void refresh();
    void finish(bool confirmed);

    const style::ConfirmationSheet& st_;
    ConfirmationOptions options_;
    PrimaryButton* confirm_;
    PressScale* cancel_;
    AppTextField* field_ = nullptr;
};

// Asks `title` over the window of `context`; true only for the confirm button, false for the
// cancel line, the close button, the barrier, Escape, or a window that went.
QCoro::Task<bool> showConfirmationSheet(QWidget* context, const QString& confirmLabel, const QString& message,
                                        const QString& title, const ConfirmationOptions& options = {});
