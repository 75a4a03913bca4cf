#pragma once

#include "models/proxy_save_result.h"

#include <QString>

class QWidget;

// The toast after a phone's proxy was set, switched on or applied.
void announceProxySaved(QWidget* context, const ProxySaveResult& result);
// The toast after a phone's proxy was removed or switched off; `verb` names which.
void announceProxyOff(QWidget* context, const ProxySaveResult& result, const QString& verb = QStringLiteral("Removed"));

// The texts, for what words them elsewhere.
QString proxySavedText(const ProxySaveResult& result);
QString proxyOffText(const ProxySaveResult& result, const QString& verb = QStringLiteral("Removed"));
