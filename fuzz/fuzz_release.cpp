// The update check as the program reads it. The input's first line is the service's answer,
// read as the release check's answer (the release, its installer's address, digest and size,
// judged against the running version, and what the self-updater checks before it downloads)
// and as the body of a refusal that says this version must be updated. The next two lines
// are version texts compared as the gate and the updater compare them.

#include "fuzz_support.h"

#include "api/api_exception.h"
#include "api/rest_shape.h"
#include "app/desktop_updater.h"
#include "models/app_version.h"
#include "records/api_app_release.h"
#include "site.h"
#include "state/app_state.h"
#include "state/local_flags_area.h"

#include <QJsonDocument>
#include <QUrl>

#include <cstdint>

using fuzz::require;

namespace {

void judge(const AppRelease& release) {
    // Blocking means below the minimum; the gate shows the update screen for the rest of the run.
    require(!release.blocks() || AppVersion::isBelow(release.minimum), "a release blocks only a version below its minimum");
    (void)release.isNewerThan();
    // What the self-updater checks of the release before anything is downloaded.
    if (DesktopUpdater::canInstall(release.url)) {
        require(release.url.trimmed().startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
                "only an https address is downloaded from");
        const QString host = QUrl(release.url.trimmed()).host().toLower();
        require(host == Site::downloadDomain() || host.endsWith(u'.' + Site::downloadDomain()),
                "only the download domain is downloaded from");
    }
    const QString file = DesktopUpdater::installerFile(release.latest);
    require(file.isEmpty() || (DesktopUpdater::isPlainVersion(release.latest) && !release.latest.contains(u'/')),
            "an installer is named only after a plain version");
}

void readAnswer(const QJsonObject& answer) {
    fuzz::survive([&] {
        const auto release = rest::recordFrom<ApiAppRelease>(answer, QLatin1StringView("release"));
        const AppRelease judged = LocalFlagsArea::releaseFrom(release);
        judge(judged);
        return judged.blocks();
    });
    fuzz::survive([&] {
        const ApiException refusal = ApiException::fromBody(426, answer);
        if (!refusal.isUpdateRequired()) return false;
        const AppRelease after = AppState::releaseAfterRefusal(refusal, AppRelease{.minimum = QStringLiteral("1.0")});
        judge(after);
        return after.blocks();
    });
}

void compare(const QString& a, const QString& b) {
    (void)AppVersion::isVersion(a);
    for (const qint64 part : AppVersion::parts(a)) require(part >= 0, "a version's parts are not negative");
    const bool below = AppVersion::isBelow(a, b);
    require(!(below && AppVersion::isBelow(b, a)), "two versions are not below each other");
    require(!AppVersion::isBelow(a, a), "a version is not below itself");
    if (DesktopUpdater::isPlainVersion(a)) require(AppVersion::isVersion(a), "a plain version is a version");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArrayView> lines = fuzz::lines(fuzz::bytes(data, size));
    if (lines.isEmpty()) return 0;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(lines[0].toByteArray(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) readAnswer(document.object());
    const QString a = lines.size() > 1 ? fuzz::text(lines[1]) : QString();
    const QString b = lines.size() > 2 ? fuzz::text(lines[2]) : QString();
    compare(a, b);
    compare(b, a);
    return 0;
}
