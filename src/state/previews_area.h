#pragma once

#include "records/api_screenshot.h"
#include "state/state_area.h"
#include "util/shared_completion.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class AppState;

// The pictures of the phones: the service's capture (downloaded when its tag changes, asked
// for afresh when old) and the last screen the viewer kept, in the records and on disk.
class PreviewsArea final : public QObject, public StateArea {
    Q_OBJECT
public:
    // A picture's time is stale this long after it was taken or asked for.
    static constexpr std::chrono::seconds staleAfter{120};
    static constexpr int refreshesPerPass = 4;
    // The viewer's last screen is in the records first: only a file clearly newer replaces it.
    static constexpr std::chrono::seconds cacheNewerBy{2};
    static constexpr std::chrono::seconds syncAfterStream{2};

    explicit PreviewsArea(AppState& state);

    // Downloads the service's picture of a phone in the background; during a download of the
    // same phone only the newest request is kept, for afterwards.
    void fetchPreview(const QString& id, const QString& etag, const std::optional<QDateTime>& capturedAt);
    // Asks the service for a fresh capture and downloads it; failures reach the caller.
    QCoro::Task<> refreshPreview(QString id);
    // The phones pane's poll: fresh captures for at most four online phones whose pictures
    // are oldest; never fails.
    QCoro::Task<> refreshStalePreviews();
    // A frame the viewer grabbed, with the stream's aspect (ignored unless above 0).
    QCoro::Task<> keepLastScreen(QString id, QByteArray bytes, double aspect);
    // The cached last screen of a phone when the file is newer than the record's; callers of
    // one phone share one read.
    QCoro::Task<> loadLastScreen(QString id);
    // Whether a picture download is under way.
    bool downloading() const { return !previewsInFlight_.isEmpty(); }
    // Every picture goes, on the records and on disk; the aspects of the captures stay.
    void forgetPreviews();
    // A stream ended: the phone is re-read a moment later, bringing its new capture's tag.
    void previewSyncAfterStream(const QString& id);
    // Saves a screenshot on the phone.
    QCoro::Task<ApiScreenshot> takeScreenshot(QString id);

    // The session's preview refresh times go; the state clears the cache itself.
    void resetForSessionEnd() override;
    void forgetPhone(const QString& id) override;

signals:
    // A screenshot was saved on a listed phone: the in-app notification "Screenshot saved".
    void screenshotSaved(const QString& deviceId);

private:
    struct FollowUp {
        QString etag;
        std::optional<QDateTime> capturedAt;
    };

    QCoro::Task<> download(QString id, QString etag, std::optional<QDateTime> capturedAt);
    QCoro::Task<> readLastScreen(QString id);
    QCoro::Task<> runLastScreenLoad(QString id, std::shared_ptr<SharedCompletion<void>> done);
    QCoro::Task<> syncNow(QString id);
    QCoro::Task<> refreshQuietly(QString id);
    bool stale(const std::optional<QDateTime>& at, const QDateTime& now) const;

    AppState& state_;
    QSet<QString> previewsInFlight_;
    QHash<QString, FollowUp> previewFollowUps_;
    QHash<QString, QDateTime> previewRequestedAt_;
    QHash<QString, std::shared_ptr<SharedCompletion<void>>> lastScreenLoads_;
};
