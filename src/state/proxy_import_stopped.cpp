/*
 * Builds the exception that ends an import on a failure other than an ApiException, with a
 * readable message, the results so far and the original cause.
 */
#include "state/proxy_import_stopped.h"

namespace {

// Rethrowing is the way to look inside an exception pointer. A null cause, an empty text or a type
// outside std::exception gives the fixed sentence.
QString importFailureText(const std::exception_ptr& cause) {
    try {
        if (cause) std::rethrow_exception(cause);
    } catch (const std::exception& error) {
        if (const QString text = QString::fromUtf8(error.what()); !text.isEmpty()) return text;
    } catch (...) {
    }
    return QStringLiteral("The import stopped on an unexpected failure.");
}

}  // namespace

// The base is initialised before the members, so the text is read from cause before it is moved
// away.
ProxyImportStopped::ProxyImportStopped(std::exception_ptr cause, ProxyImportResult done)
    : ApiException(QStringLiteral("unexpected"), importFailureText(cause), false, 0),
      done_(std::move(done)),
      cause_(std::move(cause)) {}
