#pragma once

#include "app/rozorodive_app.h"
#include "api/rozorodive_api.h"
#include "auth/account_vault.h"
#include "platform/platform_appearance.h"
#include "support/memory_secure_store.h"
#include "support/run_task.h"
#include "support/standin_client_fixture.h"
#include "support/temp_app_data.h"
#include "support/test_clock.h"
#include "theme/app_palette.h"
#include "theme/app_text.h"
#include "util/named_channel.h"
#include "widgets/app_theme.h"
#include "widgets/navigator.h"
#include "widgets/toast.h"

#include <QHash>

#include <memory>

namespace test {

// The platform's appearance as a test sets it.
class FakeAppearance final : public PlatformAppearance {
public:
    bool isLight() const override { return light; }
    bool reducedMotion() const override { return true; }
    qreal textScale() const override { return scale; }
    void setTextScale(qreal value) {
        scale = value;
        emit textScaleChanged();
    }
    bool light = false;
    qreal scale = 1;
};

// The main window's root view over the stand-in, with an injected clock and appearance, the
// platform's secure store answered from `stored`, and the app-data files in a temporary folder.
class RootFixture : public StandinClientTest {
protected:
    void SetUp() override {
        StandinClientTest::SetUp();
        PlatformAppearance::setCurrent(&appearance);
        answerSecureStoreFrom(stored);
    }
    void TearDown() override {
        root.reset();
        drainEvents();
        Toast::dismiss();
        RozorOdiveApi::setInstance(std::make_unique<RozorOdiveApi>());
        AccountVault::setInstance(std::make_shared<AccountVault>());
        NamedChannels::setHostHandler(NamedChannels::secureStore, {});
        PlatformAppearance::setCurrent(nullptr);
        AppText::setScale(1);
        applyPalette(AppPalette::darkPalette());
        StandinClientTest::TearDown();
    }

    // The root view, started and on screen at the main window's size.
    RozorOdiveApp& makeRoot(ThemeChoice choice = ThemeChoice::dark) {
        root = std::make_unique<RozorOdiveApp>(choice);
        root->resize(1360, 900);
        root->start();
        root->show();
        return *root;
    }

    QWidget* top() const { return root && root->navigator() ? root->navigator()->top() : nullptr; }

    TestClock clock;
    TempAppData appData;
    QHash<QString, QString> stored;
    FakeAppearance appearance;
    std::unique_ptr<RozorOdiveApp> root;
};

}  // namespace test
