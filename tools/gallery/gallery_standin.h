#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QUrl>

#include <optional>
#include <utility>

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
    // Back to its seed with its clock at `at`; what went wrong, or none.
    std::optional<QString> reset(const QDateTime& at);
    // How many service requests it has received and answered since its reset; none when it
    // cannot tell.
    std::optional<std::pair<int, int>> traffic();

private:
    // Posts `body` to the control route, or gets it without one; its answer, or none when there
    // was no good one.
    std::optional<QJsonObject> control(const QString& route, const std::optional<QJsonObject>& body);

    QProcess process_;
    QNetworkAccessManager network_;   // one connection for the control calls, kept open
    QUrl url_;
};

namespace gallery {

// A control call to the stand-in the screens talk to: POST /__standin/<route> with `body`;
// whether it was taken.
bool control(const QString& route, const QJsonObject& body);
// Queues the stand-in's next answers to `path` asked with `method` (any method when empty).
bool script(const QString& method, const QString& path, const QJsonArray& answers);

// Tells the stand-in's gateway how the phones of later offers answer ({"media": "video"} or
// "png"); the setting stays for the screens after, so each streaming screen says what it needs.
bool phoneAnswers(const QJsonObject& how);

}  // namespace gallery
