#include "boot_log.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// No test of this executable writes into the real boot log.
class BootLogFolder : public testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<QTemporaryDir>();
        BootLog::setFolderForTests(folder_->path().toStdString() + "/RozorOdive");
    }
    void TearDown() override {
        BootLog::setFolderForTests({});
        folder_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};

[[maybe_unused]] testing::Environment* const registered = testing::AddGlobalTestEnvironment(new BootLogFolder);

}  // namespace
