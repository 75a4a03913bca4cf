#include "stream/ime_state.h"

#include "records/api_record.h"

using namespace Qt::Literals::StringLiterals;

ImeState ImeState::fromJson(const QJsonObject& payload) {
    // Sent alongside and not kept, but a value of the wrong kind still marks a broken message.
    for (const auto key : {"package"_L1, "hint"_L1, "method"_L1}) wire::optionalText(payload, key);
    for (const auto key : {"input_type"_L1, "ime_options"_L1}) wire::optionalInteger(payload, key);

    ImeState state;
    state.shown = wire::flag(payload, "shown"_L1, false);
    state.focused = wire::flag(payload, "focused"_L1, false);
    state.kind = wire::optionalText(payload, "kind"_L1);
    state.action = wire::optionalText(payload, "action"_L1);
    const bool passwordKind = state.kind && state.kind->contains("password"_L1);
    state.secure = wire::flag(payload, "secure"_L1, passwordKind);
    state.ownKeyboard = wire::optionalFlag(payload, "orvane"_L1);
    return state;
}
