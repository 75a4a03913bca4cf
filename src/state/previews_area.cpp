/*
 * Keeps two pictures for each phone: the thumbnail the service provides and the last screen seen,
 * which is also held in a local cache. Work starts from signals of the phones area, from a pass
 * over stale thumbnails or from the end of a stream, and its results go into the phone records.
 * Records are looked up again after a wait, since a phone may have left the list meanwhile. A
 * phone has at most one thumbnail download at a time, with the newest request kept as a follow-up,
 * and callers wanting the same cached screen share one load.
 */
#include "state/previews_area.h"

#include "api/rozorodive_api.h"
#include "records/api_thumbnail.h"
#include "records/wire_rules.h"
#include "state/app_state.h"
#include "state/phones_area.h"
#include "stream/image_aspect.h"
#include "stream/screen_cache.h"
#include "util/clock.h"
#include "util/detach.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

PreviewsArea::PreviewsArea(AppState& state) : state_(state) {
    PhonesArea& phones = state.phones();
    connect(&phones, &PhonesArea::previewWanted, this, &PreviewsArea::fetchPreview);
    // Queued: the record asks while it is being built, before it is listed, and a cache that
    // answers at once would find no phone, or one about to be replaced, to give the picture to.
    connect(
        &phones, &PhonesArea::lastScreenWanted, this,
        [this](const QString& id) { detach(loadLastScreen(id), QStringLiteral("screen cache")); }, Qt::QueuedConnection);
}

// No time at all counts as stale, and so does an age exactly at the limit. If staleAfter were 60,
// a picture 60,000 ms old would be stale and one 59,999 ms old would not.
bool PreviewsArea::stale(const std::optional<QDateTime>& at, const QDateTime& now) const {
    return !at || at->msecsTo(now) >= qint64(staleAfter.count()) * 1000;
}

// ---- The service's picture

void PreviewsArea::fetchPreview(const QString& id, const QString& etag, const std::optional<QDateTime>& capturedAt) {
    if (previewsInFlight_.contains(id)) {
        // A newer request replaces the one waiting: with tag A downloading, requests for B and
        // then C leave only C to follow.
        previewFollowUps_.insert(id, FollowUp{etag, capturedAt});
        return;
    }
    if (!state_.active()) return;
    // Marked before the download starts, since it begins running inside the call and removes the
    // mark itself when it ends.
    previewsInFlight_.insert(id);
    detach(download(id, etag, capturedAt), QStringLiteral("previews"));
}

QCoro::Task<> PreviewsArea::download(QString id, QString etag, std::optional<QDateTime> capturedAt) {
    const auto alive = state_.lifeGuard();
    // Held back so that the in-flight mark is cleared and the follow-up started first; otherwise
    // one unexpected error would block this phone's downloads from then on.
    std::exception_ptr fault;
    try {
        const std::optional<QByteArray> bytes = co_await state_.api().deviceThumbnail(id);
        if (alive && state_.signedIn()) {
            if (RozorOdive* phone = state_.phones().findDevice(id)) {
                phone->thumbnail = bytes;
                // The tag is kept only along with a picture, so a record without one does not pass
                // for up to date. A missing capture time leaves the earlier time in place.
                phone->thumbnailEtag = bytes ? std::optional(etag) : std::nullopt;
                if (capturedAt) phone->thumbnailAt = capturedAt;
                state_.notifyListeners(StateChange::phones({id}, StatePart::previews));
            }
        }
    } catch (const ApiException&) {
        // The next tag change or stale pass tries again.
    } catch (...) {
        fault = std::current_exception();
    }
    // The area lives as long as its state.
    if (!alive.exists()) co_return;
    // Must come before the follow-up, which would otherwise find the phone still in flight and
    // only queue itself again.
    previewsInFlight_.remove(id);
    if (const auto it = previewFollowUps_.constFind(id); it != previewFollowUps_.cend()) {
        const FollowUp next = *it;
        previewFollowUps_.erase(it);
        const RozorOdive* phone = state_.phones().deviceOrNull(id);
        const std::optional<QString> stored = phone ? phone->thumbnailEtag : std::nullopt;
        // A follow-up for the tag just stored is dropped. After a failed download the stored tag
        // still differs, so the follow-up does run.
        if (stored != next.etag) fetchPreview(id, next.etag, next.capturedAt);
    }
    if (fault) std::rethrow_exception(fault);
}

QCoro::Task<> PreviewsArea::refreshPreview(QString id) {
    // Noted before the request goes out, so a refused request counts as well and the stale pass
    // leaves the phone alone until staleAfter has gone by.
    previewRequestedAt_.insert(id, Clock::current().now());
    const auto alive = state_.lifeGuard();
    const std::optional<ApiThumbnail> thumbnail = co_await state_.api().refreshThumbnail(id);
    if (!thumbnail || !alive) co_return;
    if (RozorOdive* phone = state_.phones().findDevice(id)) {
        // Raw numbers: a size the service did not give must not become an aspect.
        if (wire::integer(thumbnail->json(), "width"_L1) > 0 && wire::integer(thumbnail->json(), "height"_L1) > 0)
            phone->thumbnailAspect = double(thumbnail->width()) / double(thumbnail->height());
    }
    fetchPreview(id, thumbnail->etag(), thumbnail->capturedAt());
}

QCoro::Task<> PreviewsArea::refreshQuietly(QString id) {
    try {
        co_await refreshPreview(id);
    } catch (const ApiException&) {
        // The next pass asks again.
    } catch (const std::exception& fault) {
        // An unreadable answer (DecodingFault) fails this phone's refresh only, not the pass.
        qWarning().noquote() << QStringLiteral("previews: refreshing %1 failed (%2)").arg(id, QString::fromUtf8(fault.what()));
    }
}

QCoro::Task<> PreviewsArea::refreshStalePreviews() {
    if (!state_.active()) co_return;
    const QDateTime now = Clock::current().now();
    // The pointers lead into the phone list and are used only until the ids are copied out below,
    // with no wait in between.
    std::vector<const RozorOdive*> candidates;
    for (const RozorOdive& phone : state_.phones().devices()) {
        if (phone.status != DeviceStatus::online || phone.upgrading) continue;
        const auto asked = previewRequestedAt_.constFind(phone.id);
        // Both times must be stale. The request time covers a phone whose capture time stays old
        // because the service has not yet delivered a newer picture.
        if (stale(phone.thumbnailAt, now) && (asked == previewRequestedAt_.cend() || stale(*asked, now)))
            candidates.push_back(&phone);
    }
    // Oldest first; a phone without a capture counts as the oldest of all.
    std::sort(candidates.begin(), candidates.end(), [](const RozorOdive* a, const RozorOdive* b) {
        const qint64 at = a->thumbnailAt ? a->thumbnailAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        const qint64 bt = b->thumbnailAt ? b->thumbnailAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        return at < bt;
    });
    QStringList ids;
    for (const RozorOdive* phone : candidates) {
        // Phones beyond the limit wait for a later pass; as the list is sorted, those left out
        // have the newest captures.
        if (ids.size() == refreshesPerPass) break;
        ids.append(phone->id);
    }
    // Started together before the first wait: the request times keep an overlapping pass apart.
    std::vector<QCoro::Task<>> running;
    for (const QString& id : std::as_const(ids)) running.push_back(refreshQuietly(id));
    // Waiting in turn does not run them in turn, as all were started above. refreshQuietly absorbs
    // refusals and unreadable answers, so one failed phone does not cut the pass short.
    for (auto& refresh : running) co_await std::move(refresh);
}

// ---- The last screen

QCoro::Task<> PreviewsArea::keepLastScreen(QString id, QByteArray bytes, double aspect) {
    RozorOdive* phone = state_.phones().findDevice(id);
    if (!phone || bytes.isEmpty() || state_.disposed()) co_return;
    phone->lastScreen = bytes;
    phone->lastScreenAt = Clock::current().now();
    // An aspect of zero, below zero or infinite keeps the earlier value.
    if (aspect > 0 && std::isfinite(aspect)) phone->lastScreenAspect = aspect;
    state_.notifyListeners(StateChange::phones({id}, StatePart::previews));
    co_await state_.screenCache().write(id, bytes);
}

QCoro::Task<> PreviewsArea::loadLastScreen(QString id) {
    if (const auto running = lastScreenLoads_.value(id)) {
        // Copied, because the entry leaves the map when the load ends, while this caller is still
        // waiting.
        const QFuture<void> done = running->future();
        co_await done;
        co_return;
    }
    auto completion = std::make_shared<SharedCompletion<void>>();
    // Inserted before the load starts: a load that finished at once would otherwise have nothing
    // to remove, and its finished entry would stay and answer every later call.
    lastScreenLoads_.insert(id, completion);
    const QFuture<void> done = completion->future();
    [[maybe_unused]] auto load = runLastScreenLoad(id, completion);
    co_await done;
}

QCoro::Task<> PreviewsArea::runLastScreenLoad(QString id, std::shared_ptr<SharedCompletion<void>> done) {
    const auto alive = state_.lifeGuard();
    std::exception_ptr fault;
    try {
        co_await readLastScreen(id);
    } catch (...) {
        fault = std::current_exception();
    }
    // Only its own entry is removed, and before the waiters wake, so one that asks again starts a
    // new load instead of joining this finished one.
    if (alive.exists() && lastScreenLoads_.value(id) == done) lastScreenLoads_.remove(id);
    if (fault)
        done->fail(fault);
    else
        done->complete();
}

QCoro::Task<> PreviewsArea::readLastScreen(QString id) {
    const auto alive = state_.lifeGuard();
    ScreenCache& cache = state_.screenCache();
    const std::optional<QDateTime> fileTime = co_await cache.modified(id);
    if (!fileTime || !alive) co_return;
    if (const RozorOdive* phone = state_.phones().deviceOrNull(id); phone && phone->lastScreenAt) {
        // The file has to be newer than the record by more than the margin. If cacheNewerBy were
        // 5, a file 5,000 ms newer would be skipped and one 5,001 ms newer would be read. A record
        // without a last screen takes the file whatever its age.
        if (phone->lastScreenAt->msecsTo(*fileTime) <= qint64(cacheNewerBy.count()) * 1000) co_return;
    }
    const std::optional<LastScreen> entry = co_await cache.read(id);
    if (!entry || !alive || !state_.signedIn()) co_return;
    RozorOdive* phone = state_.phones().findDevice(id);
    if (!phone) co_return;
    phone->lastScreen = entry->bytes;
    // The file's own time, not the present, so that later comparisons go by the real age of the
    // picture.
    phone->lastScreenAt = entry->modifiedAt;
    phone->lastScreenAspect = imageAspect(entry->bytes);
    state_.notifyListeners(StateChange::phones({id}, StatePart::previews));
}

// ---- Forgetting, re-reading, screenshots

void PreviewsArea::forgetPreviews() {
    // With the request and capture times both gone, each online phone that is not upgrading
    // qualifies for the next stale pass at once.
    previewRequestedAt_.clear();
    detach(state_.screenCache().clear(), QStringLiteral("screen cache"));
    QStringList ids;
    for (const RozorOdive& phone : state_.phones().devices()) ids.append(phone.id);
    for (const QString& id : std::as_const(ids)) {
        // The ids were taken from the list just above with no wait since, so the lookup finds each
        // phone.
        RozorOdive* phone = state_.phones().findDevice(id);
        phone->thumbnail.reset();
        phone->thumbnailEtag.reset();
        phone->thumbnailAt.reset();
        phone->lastScreen.reset();
        phone->lastScreenAt.reset();
        phone->lastScreenAspect.reset();
    }
    state_.notifyListeners(StatePart::phones | StatePart::previews);
}

void PreviewsArea::previewSyncAfterStream(const QString& id) {
    // A timer owned by the area rather than a suspended sleep: one still pending when the state
    // goes is deleted with it instead of leaving its coroutine behind.
    Clock::current().singleShot(syncAfterStream, this, [this, id] { detach(syncNow(id), QStringLiteral("previews")); });
}

QCoro::Task<> PreviewsArea::syncNow(QString id) {
    // The session may have ended during the delay before this runs.
    if (!state_.signedIn()) co_return;
    try {
        co_await state_.phones().syncDevice(id);
    } catch (const ApiException&) {
        // The next poll reads it again.
    }
}

QCoro::Task<ApiScreenshot> PreviewsArea::takeScreenshot(QString id) {
    const auto alive = state_.lifeGuard();
    alive.require();
    ApiScreenshot shot = co_await state_.api().screenshot(id);
    // The caller gets the screenshot in any case; the signal and the notification are only for a
    // phone still listed.
    if (alive && state_.phones().deviceOrNull(id)) {
        emit screenshotSaved(id);
        state_.notifyListeners(StateChange::phones({id}, StatePart::previews));
    }
    co_return shot;
}

// ---- The session

void PreviewsArea::resetForSessionEnd() { previewRequestedAt_.clear(); }

// Without the old request time, a phone that comes back under the same id can be refreshed without
// sitting out the interval.
void PreviewsArea::forgetPhone(const QString& id) { previewRequestedAt_.remove(id); }
