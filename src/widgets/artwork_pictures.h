#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>

#include <optional>

// Phone pictures decoded for drawn phones: each picture once, off the UI thread, shrunk to
// decodeWidth pixels wide while it is read, and kept for the next paint. The phones grid
// paints hundreds of phones, so nothing is decoded while painting.
class ArtworkPictures : public QObject {
    Q_OBJECT
public:
    static constexpr int decodeWidth = 540;

    static ArtworkPictures& instance();

    // The decoded picture; a null image when the bytes are no picture we can read; none while
    // it is being decoded (the first ask starts that, and decoded() hands it over when done).
    std::optional<QImage> find(const QByteArray& bytes);

    // Decodes at once: no wider than `width`, keeping the aspect. A null image on failure.
    static QImage decode(const QByteArray& bytes, int width = decodeWidth);

signals:
    void decoded(const QByteArray& bytes, const QImage& image);

private:
    explicit ArtworkPictures(QObject* parent = nullptr);

    QCache<QByteArray, QImage> images_;   // cost in KiB
    QSet<QByteArray> pending_;
};
