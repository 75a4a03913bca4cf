#pragma once

#include "records/api_device.h"
#include "records/api_record.h"

// What applying a device profile led to.
class ProfileApplyOutcome {
public:
    enum Value : quint8 { restarting, restartError, modelPending, unchanged };

    constexpr ProfileApplyOutcome(Value value = unchanged) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // "restarting" true, else a "restart_error" that is neither null nor false, else
    // "model_pending" true, else unchanged.
    static ProfileApplyOutcome fromResponse(const QJsonObject& answer);

private:
    Value value_;
};

// The answer of applying a device profile to a phone. Never fails.
class ApiProfileApply : public ApiRecord {
public:
    using ApiRecord::ApiRecord;

    // "device" when it is an object with a text id, else the answer itself when it has one.
    std::optional<ApiDevice> device() const;
    ProfileApplyOutcome outcome() const { return ProfileApplyOutcome::fromResponse(json()); }
    QString restartError() const;   // the text, or an error object's "message"; "" otherwise
};
