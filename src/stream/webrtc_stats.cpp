/*
 * Converts a GStreamer statistics reply into a list of JSON reports. A first pass flattens each
 * nested structure through toReport() and toJson() and gathers the codecs by id; a second labels
 * the RTP reports with a kind and adds the figures of the last video tap to the first inbound
 * video report. The passes stay apart because a codec may come after the report that refers to it.
 * The define must precede the GStreamer WebRTC header, which otherwise warns that its API is
 * unstable.
 */
#define GST_USE_UNSTABLE_API
#include "stream/webrtc_stats.h"

#include "stream/video_tap.h"

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QJsonValue toJson(const GValue* value) {
    const GType type = G_VALUE_TYPE(value);
    // Switches on the fundamental type because each registered enum has a type of its own and
    // would otherwise miss the enum case.
    switch (G_TYPE_FUNDAMENTAL(type)) {
    // Every integer width GStreamer may use for a counter (plain and long ints among them).
    case G_TYPE_CHAR: return double(g_value_get_schar(value));
    case G_TYPE_UCHAR: return double(g_value_get_uchar(value));
    case G_TYPE_INT: return double(g_value_get_int(value));
    case G_TYPE_UINT: return double(g_value_get_uint(value));
    case G_TYPE_LONG: return double(g_value_get_long(value));
    case G_TYPE_ULONG: return double(g_value_get_ulong(value));
    case G_TYPE_INT64: return double(g_value_get_int64(value));
    // A double holds whole numbers exactly up to 2^53; a larger 64-bit counter is rounded.
    case G_TYPE_UINT64: return double(g_value_get_uint64(value));
    case G_TYPE_DOUBLE: return g_value_get_double(value);
    case G_TYPE_FLOAT: return double(g_value_get_float(value));
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(value));
    // An unset string becomes an empty JSON string, not null, so toReport() keeps the field.
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(value));
    case G_TYPE_ENUM: {
        // The class reference keeps the entry valid until its nick is copied. A number the enum
        // does not define gives null.
        auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
        const GEnumValue* entry = g_enum_get_value(klass, g_value_get_enum(value));
        QJsonValue nick = entry ? QJsonValue(QString::fromLatin1(entry->value_nick)) : QJsonValue();
        g_type_class_unref(klass);
        return nick;
    }
    default: return {};   // nested structures and the like: not part of the standard form
    }
}

QJsonObject toReport(const GstStructure* structure) {
    QJsonObject report;
    const int fields = gst_structure_n_fields(structure);
    for (int i = 0; i < fields; ++i) {
        const char* name = gst_structure_nth_field_name(structure, i);
        const QJsonValue value = toJson(gst_structure_get_value(structure, name));
        // Fields without a JSON form are left out, so a contains() on the report is true only for
        // a converted value.
        if (!value.isUndefined() && !value.isNull()) report.insert(WebRtcStats::camelCase(name), value);
    }
    return report;
}

}  // namespace

// A separator is dropped and raises the next character, so several in a row act as one and a
// trailing one vanishes: "gst-rtpsource-stats" gives "gstRtpsourceStats". The name must not be
// null.
QString WebRtcStats::camelCase(const char* name) {
    QString out;
    bool upper = false;
    for (const char* c = name; *c; ++c) {
        if (*c == '-' || *c == '_') {
            upper = true;
        } else {
            out.append(upper ? QChar(*c).toUpper() : QChar(*c));
            upper = false;
        }
    }
    return out;
}

QList<QJsonObject> WebRtcStats::reports(const GstStructure* reply, const QList<std::shared_ptr<VideoTap>>& taps) {
    QList<QJsonObject> reports;
    QList<int> sourceClockRates;   // per report: the RTP source's own clock rate, 0 if none
    QHash<QString, QJsonObject> codecs;
    const int fields = gst_structure_n_fields(reply);
    for (int i = 0; i < fields; ++i) {
        const GValue* value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        if (!GST_VALUE_HOLDS_STRUCTURE(value)) continue;
        const GstStructure* structure = gst_value_get_structure(value);
        QJsonObject report = toReport(structure);
        if (report.value("type"_L1) == "codec"_L1) codecs.insert(report.value("id"_L1).toString(), report);
        reports.append(report);
        int clockRate = 0;
        // toReport() drops nested structures, so the rate is read from the original one; with no
        // source the 0 stands.
        if (const GValue* source = gst_structure_get_value(structure, "gst-rtpsource-stats");
            source && GST_VALUE_HOLDS_STRUCTURE(source))
            gst_structure_get_int(gst_value_get_structure(source), "clock-rate", &clockRate);
        // Appended even when 0: the second pass uses one index for both lists.
        sourceClockRates.append(clockRate);
    }
    bool videoSeen = false;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        QJsonObject& report = reports[i];
        const QString type = report.value("type"_L1).toString();
        if (type != "inbound-rtp"_L1 && type != "outbound-rtp"_L1) continue;
        // webrtcbin names no kind; the clock rate tells video (90 kHz) from audio. Its codec
        // reports often carry none, so the RTP source's own rate stands in.
        const QJsonObject codec = codecs.value(report.value("codecId"_L1).toString());
        // A codec rate of 48000 gives audio; no codec rate and a source rate of 90000 gives video;
        // neither gives 0, and so audio.
        const double clockRate = codec.contains("clockRate"_L1) ? codec.value("clockRate"_L1).toDouble()
                                                               : double(sourceClockRates[i]);
        const bool video = clockRate == 90000;
        report.insert("kind"_L1, video ? "video"_L1 : "audio"_L1);
        // The decoder's figures go into one report only, so a second inbound video stream does not
        // repeat them.
        if (type != "inbound-rtp"_L1 || !video || videoSeen || taps.isEmpty()) continue;
        videoSeen = true;
        const VideoTap::Figures figures = taps.last()->figures();
        report.insert("framesDecoded"_L1, double(figures.framesDecoded));
        report.insert("totalDecodeTime"_L1, figures.totalDecodeTime);
        report.insert("freezeCount"_L1, double(figures.freezeCount));
        report.insert("totalFreezesDuration"_L1, figures.totalFreezesDuration);
        // The standard's count of frames decoded but never shown.
        report.insert("framesDropped"_L1, double(figures.picturesReplaced));
    }
    return reports;
}
