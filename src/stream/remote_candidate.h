#pragma once

#include <QString>

#include <optional>

class QJsonObject;

// A remote ICE candidate as the gateway's "ice" message carries it. Read leniently: a field of
// another kind counts as missing.
struct RemoteCandidate {
    QString candidate;               // "" when missing: there is nothing to add
    std::optional<int> mlineIndex;   // "sdpMLineIndex" without its fraction; none unless 0 to int max
    std::optional<QString> mid;      // "sdpMid"

    static RemoteCandidate fromJson(const QJsonObject& payload);

    friend bool operator==(const RemoteCandidate&, const RemoteCandidate&) = default;
};
