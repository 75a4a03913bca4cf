/*
 * Answers palette requests through one process-wide, replaceable function, with a uniform grey
 * when none is installed.
 */
#include "models/model_palette.h"

namespace {

std::function<ModelPalette()>& provider() {
    // Built on first use, so a provider can be installed even during static initialisation.
    static std::function<ModelPalette()> value;
    return value;
}

}  // namespace

ModelPalette modelPalette() {
    if (const auto& source = provider()) return source();
    constexpr quint32 grey = 0xFF8A8A8A;
    return {grey, grey, grey, grey, grey, grey, grey};
}

void setModelPaletteProvider(std::function<ModelPalette()> source) { provider() = std::move(source); }
