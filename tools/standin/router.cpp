#include "router.h"

#include "request.h"

#include <QStringDecoder>

namespace {

// Strict: malformed UTF-8, control characters and overlong ids are refused, never guessed at.
std::optional<QString> decodeSegment(const QString& raw) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw.toLatin1());
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError() || text.isEmpty() || text.size() > 200) return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return std::nullopt;
    }
    return text;
}

}  // namespace

void Router::add(const QByteArray& method, const QString& pattern, Access access, Handler handler) {
    routes_.append(Route{method, pattern.mid(1).split(u'/'), access, std::move(handler)});
}

const Router::Route* Router::find(Request& request) const {
    if (!request.path.startsWith(u'/')) return nullptr;
    const QStringList segments = request.path.mid(1).split(u'/');
    for (const Route& route : routes_) {
        if (route.method != request.method || route.segments.size() != segments.size()) continue;
        QStringList ids;
        bool matches = true;
        bool malformed = false;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.segments[i] != QLatin1String("{}")) {
                matches = route.segments[i] == segments[i];
            } else if (const auto id = decodeSegment(segments[i])) {
                ids.append(*id);
            } else {
                malformed = true;
            }
        }
        if (!matches) continue;
        if (malformed) throw Refusal{400, QStringLiteral("invalid_id"), QStringLiteral("That id is not valid.")};
        request.ids = ids;
        return &route;
    }
    return nullptr;
}
