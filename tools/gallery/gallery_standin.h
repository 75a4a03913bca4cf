#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

#include <optional>

// The stand-in service with its seed, as a child process whose clock stands still; it ends
// with this process, however this one ends (its standard input closes).
class GalleryStandin {
public:
    GalleryStandin() = default;
    ~GalleryStandin();
    GalleryStandin(const GalleryStandin&) = delete;
    GalleryStandin& operator=(const GalleryStandin&) = delete;

    // Starts `program`; the reason when it cannot.
    std::optional<QString> start(const QString& program);
    QUrl url() const { return url_; }
    QUrl realtimeUrl() const;
    // The stand-in's time, which stands still; invalid when it cannot be read.
    QDateTime now();

private:
    QProcess process_;
    QUrl url_;
};

namespace gallery {

// Tells the stand-in's gateway how the phones of later offers answer ({"media": "video"} or
// "png"); the setting stays for the screens after, so each streaming screen says what it needs.
bool phoneAnswers(const QJsonObject& how);

}  // namespace gallery
