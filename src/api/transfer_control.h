#pragma once

#include "util/cancellation.h"

#include <QtGlobal>

#include <functional>

// The caller's handle on one upload or download: progress out, cancel in. Shared with the
// transfer, which may outlive the caller's interest in it.
class TransferControl : public Cancellation {
public:
    // (bytes done, bytes total); total is -1 for a download of unannounced length.
    std::function<void(qint64 done, qint64 total)> onProgress;

    void report(qint64 done, qint64 total) const {
        if (onProgress) onProgress(done, total);
    }
};
