#pragma once

#include <QString>

#include <stdexcept>

// A value of the wrong kind in the service's JSON, met by a strict reader. It is a program
// error on one side or the other, never a service failure: it is not an ApiException and is
// not retried, reported to the user by code, or repaired.
class DecodingFault : public std::runtime_error {
public:
    explicit DecodingFault(const QString& what) : std::runtime_error(what.toStdString()) {}
};
