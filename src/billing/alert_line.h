#pragma once

#include "theme/color_ref.h"

#include <QString>

class QWidget;
class StyledText;

// A line with the alert icon before a wrapping text in `color`; `textOut` receives the text.
QWidget* alertLine(const QString& text, ColorRef color, StyledText** textOut, QWidget* parent);
