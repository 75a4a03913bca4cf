#include "widgets/incident_banner.h"

IncidentBanner::IncidentBanner(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Service incidents"));
    setFixedHeight(0);
}

bool IncidentBanner::wanted(const AppState&) { return false; }
