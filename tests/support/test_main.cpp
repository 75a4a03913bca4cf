#include "support/test_main.h"

#include "platform/host.h"
#include "storage/file_key_value_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int runAllTests() {
    QTemporaryDir appData;
    Host::setAppDataForTests(appData.path() + QStringLiteral("/RozorOdive"));
    const int result = RUN_ALL_TESTS();
    // The local writes still under way end, and those awaiting them hear of it below.
    FileKeyValueStore::finishWrites();
    // What the last test left queued (the resumption of requests its client ended, deletions)
    // runs before the process ends, as the program's own exit lets it.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
