#include "Engine/engine_config.h"

#include <gtest/gtest.h>

namespace kelvo::engine {
namespace {

TEST(EngineConfig, EverySetNotifiesEvenWithAnEqualValue) {
    EngineConfig config;
    int changes = 0;
    config.addObserver(ConfigEvent::Changed, [&](EngineConfig* changed) {
        EXPECT_EQ(changed, &config);
        ++changes;
    });
    config.set("paused", Unstructured(1LL));
    config.set("paused", Unstructured(1LL));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(config.settings["paused"], Unstructured(1LL));
}

TEST(EngineConfig, SetReplacesTheEntry) {
    EngineConfig config;
    config.set("resourceCachePath", Unstructured("/tmp/a"));
    config.set("resourceCachePath", Unstructured("/tmp/b"));
    EXPECT_EQ(config.settings.size(), 1u);
    EXPECT_EQ(config.settings["resourceCachePath"].asString(), "/tmp/b");
}

TEST(EngineConfig, AKeyNeverSetReadsAsUndefined) {
    EngineConfig config;
    EXPECT_EQ(config.settings["paused"].type(), Unstructured::Type::UNDEFINED);
    EXPECT_EQ(config.settings["paused"].asInteger(), 0);
}

TEST(EngineConfig, RemovedObserverNoLongerHearsChanges) {
    EngineConfig config;
    int changes = 0;
    const ObserverHandle handle = config.addObserver(ConfigEvent::Changed, [&](EngineConfig*) { ++changes; });
    config.set("a", Unstructured(1LL));
    config.removeObserver(handle);
    config.set("a", Unstructured(2LL));
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace kelvo::engine
