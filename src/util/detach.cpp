/*
 * Gives a stored exception a readable text and writes the single warning a failed detached task
 * leaves, staying silent for a cancellation.
 */
#include "util/detach.h"

#include "util/cancellation.h"

#include <QDebug>

#include <exception>
#include <stdexcept>

QString describeException(std::exception_ptr error) {
    try {
        // A null pointer must not be rethrown; it falls through to the fixed text, as does
        // anything not derived from std::exception.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

namespace detail {

void logDetachedFailure(const QString& area, std::exception_ptr error) {
    // Its owner asked for that end: no fault to trace.
    if (isCancellation(error)) return;
    qWarning().noquote() << area + QStringLiteral(": failed (") + describeException(error) + u')';
}

}  // namespace detail
