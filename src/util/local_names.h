#pragma once

#include <QString>

// Names that arrive from outside (the service, a phone someone shares) made safe as one entry of
// a local folder, and the candidate paths under which a new file or folder takes a free name.
namespace LocalNames {

enum class Rules { thisSystem, windows, posix };

// One path component: separators and control characters become "_", and under Windows' rules
// also <>:"|?*, trailing dots and blanks and a device name's stem (CON, NUL, COM1 …); ".", ".."
// and "" become "_". Never empty, never a separator in it.
QString clean(const QString& name, Rules rules = Rules::thisSystem);

// The n-th candidate for `name` in `folder`: the name itself, then "photo (1).jpg" with the
// number before the last dot ("archive.tar (1).gz"), or at the end for a name without one or
// with only a leading one (".nomedia (1)", "README (1)"). Joined with "/" (Qt takes it on
// Windows) unless the folder already ends in "/" or "\" (a drive root).
QString freshPath(const QString& folder, const QString& name, int n);

// Whether `path` names an entry directly inside `folder`, after both are made absolute and clean.
bool directlyIn(const QString& path, const QString& folder);

}  // namespace LocalNames
