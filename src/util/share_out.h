#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

// Offers a text to the system's share facility through the host's "rozorodive/share" channel.
// Nothing answers that channel on the desktop, so callers keep a fallback of their own.
namespace ShareOut {

inline constexpr std::chrono::seconds answerLimit{2};
inline const QString subject = QStringLiteral("A cloud phone was shared with you");

// True when the host took the text; false when nothing answers, the host fails, or no answer
// comes within answerLimit (by the Clock). Never throws.
QCoro::Task<bool> text(QString text);

}  // namespace ShareOut
