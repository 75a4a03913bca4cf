#pragma once

#include <QString>

// The offer to install the phone app; nothing on the desktop ever makes one.
enum class InstallOffer : quint8 { none };

// "InstallOffer." and the value's name; none is the only value.
inline QString installOfferText(InstallOffer) { return QStringLiteral("InstallOffer.none"); }
