#include "widgets/install_app_row.h"

InstallAppRow::InstallAppRow(bool ruled, QWidget* parent, const style::InstallAppRow& st)
    : QWidget(parent), st_(st), ruled_(ruled) {
    setAccessibleName(QStringLiteral("Install the app"));
    // No offer, no content: a box of zero size that layouts skip.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(0);
    setVisible(false);
}
