#pragma once

#include "theme/app_text_style.h"

#include <optional>

// The type scale. Every getter builds a fresh style whose colour is read from the current
// palette, so a style fetched after a palette switch carries the new colours.
class AppText {
public:
    AppText() = delete;

    // The factor every drawn size and letter spacing is multiplied by (AppTextStyle): the
    // platform's text scale, as the root view clamps it. 1 until set. A factor that is not a
    // positive finite number is ignored. True when the factor changed; shown widgets take it
    // up through refreshTextScale() (widgets/app_theme.h).
    static bool setScale(qreal factor);
    static qreal scale();

    // Interface face ("Sora").
    static AppTextStyle body();
    static AppTextStyle bodySm();
    static AppTextStyle bodyXs();
    static AppTextStyle caption();
    static AppTextStyle footnote();
    static AppTextStyle label();
    static AppTextStyle labelStrong();
    static AppTextStyle labelLg();
    static AppTextStyle labelXs();
    static AppTextStyle chip();
    static AppTextStyle badge();
    static AppTextStyle micro();
    static AppTextStyle buttonSm();
    static AppTextStyle button();
    static AppTextStyle buttonLg();
    static AppTextStyle dataS();
    static AppTextStyle dataM();

    // Display face ("Fraunces").
    static AppTextStyle headingXs();
    static AppTextStyle headingSm();
    static AppTextStyle heading();
    static AppTextStyle titleXs();
    static AppTextStyle titleSm();
    static AppTextStyle title();
    static AppTextStyle displaySm();
    static AppTextStyle dataL();
    static AppTextStyle dataXL();

    // Mono face ("SpaceMono").
    static AppTextStyle mono();
    static AppTextStyle monoSm();
    static AppTextStyle monoXs();
    static AppTextStyle eyebrow();
    static AppTextStyle overline();

    // The builders behind the scale, for the rare style a named one cannot be derived into.
    // Interface: weight rounds down to a standard weight, "wght" keeps the number given;
    // the colour defaults to textPrimary.
    static AppTextStyle interfaceStyle(int weight, qreal size, qreal lineHeight, std::optional<ColorRef> color = {},
                                       std::optional<qreal> letterSpacing = {}, bool tabular = false);
    // Display: as the interface face, plus "opsz" = the size clamped to 9..144; always textPrimary.
    static AppTextStyle displayStyle(int weight, qreal size, qreal lineHeight, std::optional<qreal> letterSpacing = {},
                                     bool tabular = false);
    // Mono: regular below 600, else bold; no variations; the colour defaults to textSecondary.
    static AppTextStyle monoStyle(int weight, qreal size, qreal lineHeight, std::optional<ColorRef> color = {},
                                  std::optional<qreal> letterSpacing = {});
};

// Text drawn on the dark overlays over the streamed phone picture stays light in both palettes.
class OnDeviceText {
public:
    OnDeviceText() = delete;

    // Unchanged in the dark palette. In the light one, a style coloured by the primary,
    // secondary or muted text token takes the dark palette's colour instead; any other colour
    // is kept. A recorded token decides over the value (the light accent has the same value as
    // the light primary text, and accent text must stay accent); a colour given by value is
    // matched against the palette's text colours.
    static AppTextStyle onDevice(const AppTextStyle& style);
};
