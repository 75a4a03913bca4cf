#include "util/detach.h"

#include <QDebug>

#include <exception>
#include <stdexcept>

QString describeException(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

namespace detail {

void logDetachedFailure(const QString& area, std::exception_ptr error) {
    qWarning().noquote() << area + QStringLiteral(": failed (") + describeException(error) + u')';
}

}  // namespace detail
