/*
 * Checks the wording shown after a proxy is saved, turned off or removed. Every row becomes a
 * ProxySaveResult that runs through proxySavedText and both forms of proxyOffText, so one outcome
 * fixes three sentences.
 */
#include "phones/proxy_announce.h"

#include <gtest/gtest.h>

namespace {

TEST(ProxyAnnounce, WordsTheOutcomeOfAChange) {
    struct Case {
        std::optional<bool> applied;
        std::optional<QString> error;
        const char* saved;
        const char* turnedOff;
        const char* removed;
    };
    // A missing applied differs from false when turning off: false gives "Turned off. It applies
    // the next time this phone starts", no value gives "Proxy off". Saving words both alike.
    const Case cases[] = {
        {true, std::nullopt, "Proxy in use", "Direct connection", "Direct connection"},
        {false, std::nullopt, "Saved. It applies the next time this phone starts",
         "Turned off. It applies the next time this phone starts", "Removed. It applies the next time this phone starts"},
        {false, QStringLiteral("bad auth"), "Saved, but the phone rejected it: bad auth",
         "Turned off here, but the phone is still routing through it. Restart it to stop.",
         "Removed here, but the phone is still routing through it. Restart it to stop."},
        {std::nullopt, std::nullopt, "Saved. It applies the next time this phone starts", "Proxy off", "Proxy removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        const ProxySaveResult result{std::nullopt, c.applied, c.error};
        EXPECT_EQ(proxySavedText(result), c.saved);
        EXPECT_EQ(proxyOffText(result, QStringLiteral("Turned off")), c.turnedOff);
        EXPECT_EQ(proxyOffText(result), c.removed);
    }
}

}  // namespace
