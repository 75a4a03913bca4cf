#pragma once

#include <QWidget>

class AppState;

// The banner of the service's live incidents above a pane's content. The state keeps no
// incidents yet, so it is never wanted and shows nothing.
class IncidentBanner : public QWidget {
    Q_OBJECT
public:
    explicit IncidentBanner(QWidget* parent = nullptr);

    // Whether the state holds live incidents to show.
    static bool wanted(const AppState& state);
};
