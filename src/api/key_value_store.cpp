/*
 * Chooses the store by `Host::underTest()`, making a new one per call that the caller owns.
 */
#include "api/key_value_store.h"

#include "api/channel_key_value_store.h"
#include "api/file_key_value_store.h"
#include "platform/host.h"

std::unique_ptr<KeyValueStore> KeyValueStore::forHost() {
    if (Host::underTest()) return std::make_unique<ChannelKeyValueStore>();
    return std::make_unique<FileKeyValueStore>();
}
