#include "support/test_main.h"

#include "platform/host.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int runAllTests() {
    QTemporaryDir appData;
    Host::setAppDataForTests(appData.path() + QStringLiteral("/RozorOdive"));
    return RUN_ALL_TESTS();
}
