#pragma once

#include <QByteArrayView>

#include <optional>

// Width / height of PNG or JPEG bytes, read from the header without decoding the picture;
// none when the header is unreadable or gives a side of 0. Reads nothing past the end of
// any input.
std::optional<double> imageAspect(QByteArrayView bytes);
