#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace test {

// The ways another process, a crash or a full disk leaves one of the program's files.
enum class Damage {
    truncated,    // the healthy content cut in half
    empty,        // zero length
    randomBytes,  // bytes of no format, invalid UTF-8 among them
    wrongShape,   // well-formed JSON of another shape than the reader's
    folder,       // a folder where the file belongs
    pipe,         // a named pipe where the file belongs: a blocking open never returns
};

inline constexpr std::array allDamages{Damage::truncated, Damage::empty,  Damage::randomBytes,
                                       Damage::wrongShape, Damage::folder, Damage::pipe};

const char* nameOf(Damage damage);

// Whether the damaged file has bytes a reader gets (the rest cannot be opened as a file).
bool hasBytes(Damage damage);

// Replaces whatever is at `path` by `healthy` so damaged; `wrongShape` is that damage's
// content. Creates missing folders. Returns the bytes now in the file (empty for a folder or
// a pipe).
QByteArray damage(const QString& path, Damage damage, const QByteArray& healthy,
                  const QByteArray& wrongShape = QByteArrayLiteral(R"({"shape":["not","this"]})"));

// The bytes of the file at `path`; none when it is not a readable regular file.
std::optional<QByteArray> contentOf(const QString& path);

}  // namespace test
