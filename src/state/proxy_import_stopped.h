#pragma once

#include "api/api_exception.h"
#include "models/proxy_import_result.h"

#include <utility>

// An import that a failed batch ended, carrying the service's failure. The batches before it
// stay done: their proxies are already in the saved list, and done() tells which entries they
// covered, so that a retry sends only the rest.
class ProxyImportStopped : public ApiException {
public:
    ProxyImportStopped(const ApiException& error, ProxyImportResult done) : ApiException(error), done_(std::move(done)) {}

    const ProxyImportResult& done() const { return done_; }

private:
    ProxyImportResult done_;
};
