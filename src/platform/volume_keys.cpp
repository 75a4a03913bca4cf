#include "platform/volume_keys.h"

namespace VolumeKeys {

QCoro::Task<std::optional<MediaVolume>> mediaVolume() { co_return std::nullopt; }

void raiseMediaVolume() {}

void capture(bool, std::function<void(const QString&)>) {}

}  // namespace VolumeKeys
