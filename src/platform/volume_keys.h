#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The hardware volume keys and the media volume of a phone-sized device. A desktop has
// neither to offer: the volume is unknown, raising it does nothing, and no key is reported.
namespace VolumeKeys {

struct MediaVolume {
    int current = 0;
    int maximum = 0;
};

// The media volume; none on the desktop.
QCoro::Task<std::optional<MediaVolume>> mediaVolume();
// Does nothing on the desktop.
void raiseMediaVolume();
// Starts (`on`) or ends reporting the volume keys by name to `onKey`; on the desktop nothing is
// captured and `onKey` is never called.
void capture(bool on, std::function<void(const QString& key)> onKey = {});

}  // namespace VolumeKeys
