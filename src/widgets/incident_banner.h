#pragma once

#include "models/news_post.h"
#include "theme/color_ref.h"
#include "util/lifetime.h"
#include "widgets/alert_banner.h"

#include <QList>

class AppState;

// The service's live incidents in one line above the phones: the first one's title, its
// summary or state, since when, and how many more; tinted in the error colour while any of
// them is severe. A tap opens the incident's post in the reader, or the web site's news page
// when there are several.
class IncidentBanner : public AlertBanner {
    Q_OBJECT
public:
    // `incidents` must not be empty.
    explicit IncidentBanner(const QList<NewsPost>& incidents, QWidget* parent = nullptr);

    // Whether the state holds live incidents to show.
    static bool wanted(const AppState& state);

    // The parts of the status line, joined by " · ".
    static QString statusLine(const QList<NewsPost>& incidents);
    static ColorRef colorFor(const QList<NewsPost>& incidents);
    // Where a tap leads.
    static QString target(const QList<NewsPost>& incidents);
    // The phrase for an incident's state when it has no summary.
    static QString statePhrase(const QString& state);

private:
    Lifetime life_;   // last: it ends before what its callbacks touch
};
