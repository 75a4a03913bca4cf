#pragma once

#include <QByteArray>
#include <QString>

// Unguessable bytes, and text made of them that is safe in URLs (base64url, no padding).
QByteArray randomBytes(int count);
QString randomText(int bytes);
