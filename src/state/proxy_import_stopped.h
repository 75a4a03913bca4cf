#pragma once

#include "api/api_exception.h"
#include "models/proxy_import_result.h"

#include <exception>
#include <utility>

// An import that a failed batch ended. The batches before it stay done: their proxies are
// already in the saved list, and done() tells which entries they covered, so that a retry
// sends only the rest. Any failure but a disposed state ends an import this way.
class ProxyImportStopped : public ApiException {
public:
    // The service's failure, carried as it was.
    ProxyImportStopped(const ApiException& error, ProxyImportResult done) : ApiException(error), done_(std::move(done)) {}
    // A failure that is not the service's own, such as an answer of the wrong shape: its text
    // becomes the message (code "unexpected", no status) and cause() keeps the original.
    ProxyImportStopped(std::exception_ptr cause, ProxyImportResult done);

    const ProxyImportResult& done() const { return done_; }
    // The original failure when it was not an ApiException; null otherwise.
    const std::exception_ptr& cause() const { return cause_; }

private:
    ProxyImportResult done_;
    std::exception_ptr cause_;
};
