/*
 * Sorts an end into its kinds by close code or errorCode and words it for people: message() takes
 * the first of replaced(), inUse() and signedOut() that holds, then falls back on the code alone.
 */
#include "stream/gateway_end.h"

using namespace Qt::Literals::StringLiterals;

bool GatewayEnd::replaced() const { return code == 4409 || errorCode == u"session_replaced"_s; }

bool GatewayEnd::inUse() const { return code == 4429 || errorCode == u"device_in_use"_s; }

// A 4401 whose reason lacks "control plane", in upper or lower case, does not count as signed out.
bool GatewayEnd::signedOut() const { return code == 4401 && reason.toLower().contains("control plane"_L1); }

QString GatewayEnd::message() const {
    if (replaced()) return u"This phone was opened on another device"_s;
    if (inUse()) {
        const QString text = errorMessage.value_or(QString()).trimmed();
        if (text.isEmpty()) return u"Someone else is watching this phone right now"_s;
        return text.left(1).toUpper() + text.mid(1);
    }
    if (signedOut()) return u"This stream ended because you were signed out"_s;
    if (code == 1008) return u"The connection was sending too much. Try again"_s;
    return u"The stream closed"_s;
}

QString GatewayEnd::toString() const {
    return u"GatewayEnd("_s + (code ? QString::number(*code) : u"null"_s) + u" \""_s + reason + u"\" "_s +
           errorCode.value_or(QString()) + (silent ? u" silent"_s : QString()) + u')';
}

// The base is built first, so toString() reads the end before the move takes its strings.
GatewayEnded::GatewayEnded(GatewayEnd end)
    : std::runtime_error((u"GatewayEnded("_s + end.toString() + u')').toStdString()), end_(std::move(end)) {}
