#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How long a share lasts, as a line: "No end date" without an end, else "Until " and the end.
QString shareUntil(const std::optional<QDateTime>& end);
