#pragma once

// Qt-free: moves a file over another in one step, so a reader of the target sees the old
// file or the new one, never neither and never a part (QFile::rename refuses an existing
// target).

#include <string>

namespace platform {

// False when the move failed; the source is then left in place.
bool replaceFile(const std::string& utf8From, const std::string& utf8To);

}  // namespace platform
