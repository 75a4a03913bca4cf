/*
 * Builds the JSON messages that drive the phone: keys, text, screen turns and touches. Each
 * factory fills a body whose "type" names the kind of message, and the three touch calls share
 * touch() so that their fields stay alike.
 */
#include "stream/stream_input.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

StreamInput StreamInput::key(const QString& key, const QStringList& modifiers) {
    QJsonObject body{{"type"_L1, "key"_L1}, {"key"_L1, key}};
    if (!modifiers.isEmpty()) body.insert("modifiers"_L1, QJsonArray::fromStringList(modifiers));
    return StreamInput(std::move(body));
}

StreamInput StreamInput::text(const QString& text) { return StreamInput({{"type"_L1, "text"_L1}, {"text"_L1, text}}); }

StreamInput StreamInput::rotate() { return StreamInput({{"type"_L1, "rotate"_L1}}); }

// Shares its type with rotate(); the "rotation" field alone marks the absolute form. The mask
// keeps 0 to 3, so 5 is sent as 1 and -2 as 2.
StreamInput StreamInput::orientation(int n) { return StreamInput({{"type"_L1, "rotate"_L1}, {"rotation"_L1, n & 3}}); }

StreamInput StreamInput::touchDown(std::optional<int> pointerId, double x, double y, double t) {
    return touch("touch_down", pointerId, x, y, t);
}

StreamInput StreamInput::touchMove(std::optional<int> pointerId, double x, double y, double t) {
    return touch("touch_move", pointerId, x, y, t);
}

StreamInput StreamInput::touchUp(std::optional<int> pointerId, double x, double y, double t) {
    return touch("touch_up", pointerId, x, y, t);
}

StreamInput StreamInput::touch(const char* type, std::optional<int> pointerId, double x, double y, double t) {
    QJsonObject body{{"type"_L1, QLatin1StringView(type)}, {"x"_L1, x}, {"y"_L1, y}, {"t"_L1, t}};
    // Tests for presence, not value: pointer 0 is sent, while an absent id leaves the field out.
    if (pointerId) body.insert("pointer_id"_L1, *pointerId);
    return StreamInput(std::move(body));
}
