/*
 * Two fixed tables map the phone's words for a field's kind and its action to Qt's values; each
 * lookup walks its table and falls back to no hints or to Done.
 */
#include "viewer/host_keyboard.h"

#include <utility>

namespace {

// Names must match whole and in the same case, so "number_password" is not caught by "number" and
// the order of the rows does not matter.
const std::pair<const char16_t*, Qt::InputMethodHints> types[] = {
    {u"email", Qt::ImhEmailCharactersOnly},
    {u"number", Qt::ImhDigitsOnly},
    {u"number_password", Qt::ImhDigitsOnly},
    {u"decimal", Qt::ImhFormattedNumbersOnly},
    {u"phone", Qt::ImhDialableCharactersOnly},
    {u"url", Qt::ImhUrlCharactersOnly},
    {u"datetime", Qt::ImhDate | Qt::ImhTime},
    {u"multiline", Qt::ImhMultiLine},
    // A password the user sees while typing it: plain letters, nothing capitalised for them.
    {u"password", Qt::ImhPreferLatin | Qt::ImhNoAutoUppercase},
};

// The word "none" gives Return, while a missing or unknown action gives Done.
const std::pair<const char16_t*, Qt::EnterKeyType> actions[] = {
    {u"go", Qt::EnterKeyGo},         {u"search", Qt::EnterKeySearch},     {u"send", Qt::EnterKeySend},
    {u"next", Qt::EnterKeyNext},     {u"previous", Qt::EnterKeyPrevious}, {u"none", Qt::EnterKeyReturn},
};

}  // namespace

Qt::InputMethodHints HostKeyboard::typeFor(const std::optional<QString>& kind) {
    if (kind) {
        for (const auto& [name, hints] : types) {
            if (*kind == QStringView(name)) return hints;
        }
    }
    return Qt::ImhNone;
}

Qt::EnterKeyType HostKeyboard::actionFor(const std::optional<QString>& action) {
    if (action) {
        for (const auto& [name, key] : actions) {
            if (*action == QStringView(name)) return key;
        }
    }
    return Qt::EnterKeyDone;
}
