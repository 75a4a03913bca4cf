#pragma once

#include <QtGlobal>

#include <functional>

// The colours of the current palette that models pick among (status, connection quality,
// notification accents), as ARGB. The design system installs the real provider; until it
// does, a neutral fallback answers, and tests install a fake.
struct ModelPalette {
    quint32 accent;
    quint32 online;
    quint32 warning;
    quint32 error;
    quint32 offline;
    quint32 maintenance;
    quint32 textSecondary;
};

// The current palette's colours; never fails.
ModelPalette modelPalette();

// Installs where the colours come from; an empty provider restores the fallback.
void setModelPaletteProvider(std::function<ModelPalette()> provider);
