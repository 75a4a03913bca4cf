/*
 * Picks the store for this process: the host's channel under test, files otherwise.
 */
#include "storage/key_value_store.h"

#include "platform/host.h"
#include "storage/channel_key_value_store.h"
#include "storage/file_key_value_store.h"

std::unique_ptr<KeyValueStore> KeyValueStore::forHost() {
    if (Host::underTest()) return std::make_unique<ChannelKeyValueStore>();
    return std::make_unique<FileKeyValueStore>();
}
