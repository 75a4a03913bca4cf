#include "files/share_duration.h"

#include "util/fmt.h"

QString shareUntil(const std::optional<QDateTime>& end) {
    if (!end) return QStringLiteral("No end date");
    return QStringLiteral("Until ") + Fmt::dateLong(*end);
}
