#pragma once

#include "standin_settings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The data the stand-in starts from and returns to on reset: accounts, phones, catalogue and
// settings. The built-in seed is default_seed.json; a seed file replaces its top-level keys.
struct Seed {
    QJsonObject json;
    StandinSettings settings;

    QJsonArray array(const char* key) const { return json.value(QLatin1String(key)).toArray(); }

    // Repeats the phones of the first phone's owner until the seed holds `phones` phones: each a
    // copy running or stopped in turn, every third with a captured screen, named "Fleet 0001" on.
    // Throws std::runtime_error when the seed has more already, or no phone to repeat
    // (phone_generator.cpp).
    void growFleet(int phones);

    static Seed builtIn();
    // Throws std::runtime_error with a readable message when the file cannot be used.
    static Seed fromFile(const QString& path);
};
