#pragma once

#include <QJsonObject>
#include <QList>

#include <memory>

class VideoTap;
typedef struct _GstStructure GstStructure;

// webrtcbin's "get-stats" reply as statistics reports in the standard form: one map per
// report with "id", "type" and camel-case names. The decoder's figures, which webrtcbin does
// not keep, come from the video branches; what neither has stays missing.
namespace WebRtcStats {

QList<QJsonObject> reports(const GstStructure* reply, const QList<std::shared_ptr<VideoTap>>& taps);

// "bytes-received" -> "bytesReceived".
QString camelCase(const char* name);

}  // namespace WebRtcStats
