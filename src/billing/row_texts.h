#pragma once

#include "theme/color_ref.h"

#include <QString>

#include <optional>

class QWidget;

// A settings row's label with its status line under it, for rows that must not cut the status:
// the line wraps by lines in a narrow column, and the row grows to hold it. Looks as the row's
// own label and status do.
QWidget* rowTexts(const QString& label, const QString& status, std::optional<ColorRef> statusColor = std::nullopt);
