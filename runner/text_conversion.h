#pragma once

// Qt-free: how command-line arguments become the application's UTF-8 entry arguments.
// An argument that cannot be converted stays in its place as "".

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The longest argument taken over, in UTF-16 units; longer ones are cut there.
inline constexpr std::size_t maxArgumentUnits = 32767;

// One UTF-16 argument (Windows) as UTF-8: "" for a null or empty text and for text holding an
// unpaired surrogate (after the cut, so a pair split by it counts as unpaired).
std::string utf8FromWide(const char16_t* text);

// One byte argument (Linux) unchanged when it is well-formed UTF-8, else "".
std::string utf8OrEmpty(std::string_view bytes);

}  // namespace text
