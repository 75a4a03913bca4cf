#pragma once

#include <QtGlobal>

#include <functional>

// The caller's handle on one upload or download: progress out, cancel in. Shared with the
// transfer, which may outlive the caller's interest in it.
class TransferControl {
public:
    // (bytes done, bytes total); total is -1 for a download of unannounced length.
    std::function<void(qint64 done, qint64 total)> onProgress;

    bool isCancelled() const { return cancelled_; }
    // Aborts the request in flight, if any; the transfer fails "cancelled". For good.
    void cancel();

    // Set by the transfer while a request is open.
    std::function<void()> abortInFlight;

    void report(qint64 done, qint64 total) const {
        if (onProgress) onProgress(done, total);
    }

private:
    bool cancelled_ = false;
};
