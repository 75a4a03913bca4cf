/*
 * Sorts a file name into image, audio or document by comparing the lower-cased text after its last
 * dot with two fixed lists.
 */
#include "models/file_kind.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

FileKind fileKindFor(QStringView name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.GZ" gives "gz"; a trailing dot gives an empty extension, which matches neither list.
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();
    for (const auto image : {"png"_L1, "jpg"_L1, "jpeg"_L1, "gif"_L1, "webp"_L1, "heic"_L1, "bmp"_L1})
        if (extension == image) return FileKind::image;
    for (const auto audio : {"mp3"_L1, "wav"_L1, "m4a"_L1, "ogg"_L1, "flac"_L1, "aac"_L1})
        if (extension == audio) return FileKind::audio;
    return FileKind::document;
}
