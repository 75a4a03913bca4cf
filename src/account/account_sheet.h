#pragma once

#include <QString>
#include <QVariant>

class AppTextField;
class QVBoxLayout;
class QWidget;

// Shared pieces of the account's sheets.
namespace AccountSheet {

inline constexpr int titleGap = 14;
inline constexpr int textGap = 3;
inline constexpr int fieldGap = 16;
inline constexpr int fieldSpacing = 10;
inline constexpr int buttonGap = 18;

// The sheet's column in `column`, the title at its top.
QVBoxLayout* column(QWidget* column, const QString& title);
// Puts `column` on the sheet surface as the content of `sheet`.
void wrap(QWidget* sheet, QWidget* column);
// Lets go of the keyboard focus and closes the sheet holding `inside` with `value`.
void close(QWidget* inside, const QVariant& value);
// Whether the sheet holding `inside` is still open and not on its way out.
bool open(const QWidget* inside);
// Puts the keyboard focus into `field` once the sheet is up: the route takes the focus for
// itself as it opens, after the field's own autofocus.
void focusWhenShown(AppTextField* field);

}  // namespace AccountSheet
