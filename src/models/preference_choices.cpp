/*
 * Holds the texts of the preference choices and the parsers that read them back. Each choice
 * object stores just an enum value; its wire name, label and hint come from the table row at that
 * index. Parsing goes the other way, from a matching row to the value at the same position. The
 * rows of a table, the enum and the class's all array must therefore share one order, and a new
 * value needs an entry in all three.
 */
#include "models/preference_choices.h"

namespace {

// An empty hint marks a choice without one; those classes offer no hint() method.
struct Names {
    const char* wire;
    const char* label;
    const char* hint;
};

constexpr Names qualityNames[] = {
    {"auto", "Automatic", ""}, {"high", "High", ""}, {"balanced", "Balanced", ""}, {"data_saver", "Data saver", ""}};
constexpr Names themeNames[] = {
    {"system", "Follow the system", ""}, {"light", "Light", ""}, {"dark", "Dark", ""}};
constexpr Names fitNames[] = {
    {"contain", "Fit", "The whole screen, with bars if needed"},
    {"cover", "Fill", "Edge to edge, trimming the long sides"}};
constexpr Names backNames[] = {
    {"controls_then_exit", "Open controls, then leave", "First press shows the controls; press again to leave the phone"},
    {"exit", "Leave right away", "Back closes the phone immediately"}};
constexpr Names sideNames[] = {{"left", "Left", ""}, {"right", "Right", ""}};
constexpr Names styleNames[] = {
    {"floating", "Floating button", "A round button you can drag anywhere"},
    {"edge_tab", "Edge tab", "A small tab tucked into the screen edge"},
    {"hidden", "Hidden", "Nothing over the stream; Back opens controls"}};

// The value whose wire name equals the text exactly, else the fallback.
template <class Choice, std::size_t N>
Choice byWireName(const Names (&names)[N], QStringView text, Choice fallback) {
    // N is deduced from the table, so the loop follows its length, and all must have as many
    // entries. "edge_tab" sits in row 1 of styleNames, so the answer is all[1], edgeTab.
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i].wire)) return Choice::all[i];
    return fallback;
}

}  // namespace

QString StreamQualityChoice::wireName() const { return QLatin1String(qualityNames[value_].wire); }
QString StreamQualityChoice::label() const { return QLatin1String(qualityNames[value_].label); }

std::optional<StreamQualityChoice> StreamQualityChoice::parse(const std::optional<QString>& text) {
    // Nothing is trimmed, so " high" is compared as "_high" and gives none.
    if (!text || text->isEmpty()) return std::nullopt;
    // The text lower-cased with blanks as "_" equals the wire name; compared in place, as
    // every stream setting of every phone passes through here.
    const auto matches = [&](QLatin1StringView wire) {
        // The equal size keeps text->at(i) within range in the loop below.
        if (text->size() != wire.size()) return false;
        for (qsizetype i = 0; i < wire.size(); ++i) {
            const QChar c = text->at(i);
            // Just the given text is folded, so wire names in the table must already be lower-case
            // with underscores. For "Data Saver" the "D" becomes "d" and the blank "_", which
            // matches "data_saver"; a tab would not match.
            if ((c == QLatin1Char(' ') ? QLatin1Char('_') : c.toLower()) != wire[i]) return false;
        }
        return true;
    };
    for (const Value value : all)
        if (matches(QLatin1String(qualityNames[value].wire))) return StreamQualityChoice(value);
    return std::nullopt;
}

QString ThemeChoice::wireName() const { return QLatin1String(themeNames[value_].wire); }
QString ThemeChoice::label() const { return QLatin1String(themeNames[value_].label); }
// The template argument is spelled out because the fallback is a plain enum value, from which the
// class could not be deduced. The comparison is case-sensitive, so "Light" gives dark.
ThemeChoice ThemeChoice::parse(QStringView text) { return byWireName<ThemeChoice>(themeNames, text, dark); }

QString StreamFit::wireName() const { return QLatin1String(fitNames[value_].wire); }
QString StreamFit::label() const { return QLatin1String(fitNames[value_].label); }
QString StreamFit::hint() const { return QLatin1String(fitNames[value_].hint); }
StreamFit StreamFit::parse(QStringView text) { return byWireName<StreamFit>(fitNames, text, contain); }

QString BackAction::wireName() const { return QLatin1String(backNames[value_].wire); }
QString BackAction::label() const { return QLatin1String(backNames[value_].label); }
QString BackAction::hint() const { return QLatin1String(backNames[value_].hint); }
BackAction BackAction::parse(QStringView text) { return byWireName<BackAction>(backNames, text, controlsThenExit); }

QString ControlSide::wireName() const { return QLatin1String(sideNames[value_].wire); }
QString ControlSide::label() const { return QLatin1String(sideNames[value_].label); }
ControlSide ControlSide::parse(QStringView text) { return byWireName<ControlSide>(sideNames, text, right); }

QString ControlStyle::wireName() const { return QLatin1String(styleNames[value_].wire); }
QString ControlStyle::label() const { return QLatin1String(styleNames[value_].label); }
QString ControlStyle::hint() const { return QLatin1String(styleNames[value_].hint); }
ControlStyle ControlStyle::parse(QStringView text) { return byWireName<ControlStyle>(styleNames, text, floating); }
