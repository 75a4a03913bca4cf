#pragma once

#include <QByteArray>
#include <QString>

// A phone's captured screen as the stand-in serves it: a small PNG drawn from the phone id and
// the capture's number, so every capture differs. Qt Gui is no part of the stand-in, so the
// PNG is written by hand.
namespace StillPicture {

inline constexpr int width = 108;
inline constexpr int height = 240;   // 0.45, a phone's portrait screen

QByteArray png(const QString& phoneId, int capture);
// A picture of a news post or a guide: a diagonal wash in tones drawn from `name`.
QByteArray banner(const QString& name, int columns, int lines, bool dark);

}  // namespace StillPicture
