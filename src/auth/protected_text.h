#pragma once

#include <QString>

#include <optional>

// Secrets kept in the key-value store (session tokens, parked accounts). Where the system can
// seal data for the current user the stored text is Base64 of the sealed bytes; elsewhere it
// is the plain JSON text, in an owner-only file of the owner-only app-data folder.
namespace ProtectedText {

// The text to store; none when sealing failed, so that a secret is never stored in clear
// where it should have been sealed.
std::optional<QString> seal(const QString& json);

// The JSON text of a stored value: a plain JSON object or array as it is (the form of older
// records, sealed again by the next write), anything else unsealed. None when it cannot be.
std::optional<QString> open(const QString& stored);

}  // namespace ProtectedText
