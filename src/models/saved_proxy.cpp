/*
 * Spells out a proxy's protocol and address for display; the user name stays out of the text.
 */
#include "models/saved_proxy.h"

QString proxySchemeLabel(const QString& scheme) { return scheme.trimmed().toUpper(); }

QString SavedProxy::detail() const {
    if (name.isEmpty()) return proxySchemeLabel(scheme);
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}
