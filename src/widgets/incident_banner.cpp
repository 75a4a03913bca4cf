/*
 * Fills an alert banner from a list of incidents and opens an article on a tap. The first incident
 * supplies the wording, while the colour depends on the whole list. Title, colour and tap target
 * are settled on construction; the timer then recomputes the message alone, once a minute, from
 * the banner's own copy of the list.
 */
#include "widgets/incident_banner.h"

#include "site.h"
#include "state/app_state.h"
#include "state/content_area.h"
#include "theme/app_colors.h"
#include "util/clock.h"
#include "util/detach.h"
#include "util/fmt.h"
#include "widgets/open_article.h"

#include <QStringList>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

}  // namespace

IncidentBanner::IncidentBanner(const QList<NewsPost>& incidents, QWidget* parent)
    : AlertBanner(incidents.value(0).title, statusLine(incidents), colorFor(incidents), {}, parent) {
    const QString url = target(incidents);
    setTapAction(life_.guard([this, url] { detach(openArticle(this, url), QStringLiteral("incidents")); }));
    // "Started 5m ago" moves on while the banner stays up.
    ClockTimer* minute = Clock::current().createTimer(this);
    connect(minute, &ClockTimer::timeout, this, [this, incidents] { setMessage(statusLine(incidents)); });
    minute->start(std::chrono::minutes(1));
}

bool IncidentBanner::wanted(const AppState& state) { return !state.content().incidents().isEmpty(); }

// The match is exact and case-sensitive; an unknown or empty state gets the last phrase.
QString IncidentBanner::statePhrase(const QString& state) {
    if (state == "identified"_L1) return QStringLiteral("Cause found, fix on the way");
    if (state == "monitoring"_L1) return QStringLiteral("Fixed, and watching it");
    if (state == "resolved"_L1) return QStringLiteral("Resolved");
    return QStringLiteral("Looking into it");
}

QString IncidentBanner::statusLine(const QList<NewsPost>& incidents) {
    if (incidents.isEmpty()) return {};
    const NewsPost& first = incidents.front();
    QStringList parts;
    // A summary of nothing but spaces counts as missing. Three incidents, the first identified,
    // without a summary and started 5m ago, give "Cause found, fix on the way · Started 5m ago · 2
    // more issues".
    const QString summary = first.summary.trimmed();
    parts << (summary.isEmpty() ? statePhrase(first.state) : summary);
    if (first.startedAt) parts << QStringLiteral("Started ") + Fmt::since(*first.startedAt);
    const qsizetype more = incidents.size() - 1;
    if (more == 1) parts << QStringLiteral("1 more issue");
    else if (more > 1) parts << QString::number(more) + QStringLiteral(" more issues");
    return parts.join(separator);
}

ColorRef IncidentBanner::colorFor(const QList<NewsPost>& incidents) {
    for (const NewsPost& post : incidents)
        if (post.isSevere()) return &AppColors::error;
    return &AppColors::warning;
}

QString IncidentBanner::target(const QList<NewsPost>& incidents) {
    // An empty list leads to the news page too.
    if (incidents.size() == 1) return Site::newsPost(incidents.front().slug);
    return Site::webBase() + QStringLiteral("/news");
}
