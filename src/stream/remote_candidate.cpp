/*
 * Reads an ICE candidate out of a JSON payload field by field, leaving a default where a value is
 * unusable, so it reports no error.
 */
#include "stream/remote_candidate.h"

#include "util/saturating.h"

#include <QJsonObject>

#include <limits>

using namespace Qt::Literals::StringLiterals;

RemoteCandidate RemoteCandidate::fromJson(const QJsonObject& payload) {
    RemoteCandidate read;
    read.candidate = payload.value("candidate"_L1).toString();
    if (const QJsonValue index = payload.value("sdpMLineIndex"_L1); index.isDouble()) {
        // The gateway's number may be anything; converting one beyond an int is undefined.
        const qint64 whole = saturating::truncate(index.toDouble(), -1);
        // Checked as 64 bits before narrowing: 2.9 gives 2, while 3000000000 leaves the index
        // none.
        if (whole >= 0 && whole <= std::numeric_limits<int>::max()) read.mlineIndex = int(whole);
    }
    if (const QJsonValue mid = payload.value("sdpMid"_L1); mid.isString()) read.mid = mid.toString();
    return read;
}
