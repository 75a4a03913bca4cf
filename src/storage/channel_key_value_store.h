#pragma once

#include "storage/key_value_store.h"

// Values kept by the host behind the "rozorodive/secure_store" channel. Nothing answers it
// on the desktop, so there reads give none and writes vanish; used only under the test harness.
class ChannelKeyValueStore final : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};
