#pragma once

#include <QString>

#include <optional>

class QJsonObject;

// The phone's on-screen keyboard, as an "ime" message reports it.
struct ImeState {
    bool shown = false;
    bool focused = false;
    std::optional<QString> kind;
    std::optional<QString> action;
    bool secure = false;
    std::optional<bool> ownKeyboard;   // the phone's own keyboard app is the one shown

    // Throws DecodingFault when a known key holds a value of another kind, so the whole
    // message is dropped.
    static ImeState fromJson(const QJsonObject& payload);

    friend bool operator==(const ImeState&, const ImeState&) = default;
};
