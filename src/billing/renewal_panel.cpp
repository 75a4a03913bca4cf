#include "billing/renewal_panel.h"

RenewalPanel::RenewalPanel(QStringList renewals, RenewalPanelActions actions, QWidget* parent)
    : QWidget(parent), renewals_(std::move(renewals)), actions_(std::move(actions)) {
    setAccessibleName(QStringLiteral("Renewals"));
    setFixedHeight(0);
}

QStringList RenewalPanel::renewalsOf(const AppState&) { return {}; }
