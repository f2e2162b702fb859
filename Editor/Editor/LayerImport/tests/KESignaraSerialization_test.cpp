#include "LayerImport/KESignaraSerialization.h"

#include "Dispatch/concurrent_queue.h"
#include "Dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using json = nlohmann::json;

TEST(KESignaraSerialization, LegacyObjectBecomesACommandList) {
    const std::optional<json> commands = KESignaraSerialization::commandsFromJSONData(
        R"({"layers": [{"n": "A"}, {"n": "B"}], "version": "10", "images": [{"data": "AA=="}]})");
    ASSERT_TRUE(commands);
    EXPECT_EQ(*commands, json::parse(R"([
        {"operation": "initializeSignara", "data": {"version": "10", "density": 1}},
        {"operation": "addImage", "data": {"data": "AA=="}},
        {"operation": "newLayer", "data": {"n": "A"}},
        {"operation": "newLayer", "data": {"n": "B"}}])"));
    const std::optional<json> dense = KESignaraSerialization::commandsFromJSONData(R"({"density": 3, "layers": 5})");
    ASSERT_TRUE(dense);
    EXPECT_EQ(*dense, json::parse(R"([{"operation": "initializeSignara", "data": {"density": 3}}])"));
}

TEST(KESignaraSerialization, ArraysPassUnchangedAndEverythingElseIsRefused) {
    EXPECT_EQ(KESignaraSerialization::commandsFromJSONData("[]"), json::array());
    EXPECT_EQ(KESignaraSerialization::commandsFromJSONData("[1, \"x\"]"), json::parse("[1, \"x\"]"));
    for (const std::string& text : {std::string(), std::string("\"text\""), std::string("42"),
                                   std::string("[{\"operation\": \"newLayer\", \"data\": {\"frame\":"),
                                   std::string("{\"version\": \"10\",}"), std::string(300, '[') + std::string(300, ']')}) {
        EXPECT_FALSE(KESignaraSerialization::commandsFromJSONData(text)) << text.substr(0, 40);
    }
    EXPECT_FALSE(KESignaraSerialization::commandsFromJSONData(nullptr, 0));
    // Brackets inside strings do not count toward the nesting limit.
    EXPECT_TRUE(KESignaraSerialization::commandsFromJSONData("[\"" + std::string(500, '[') + "\"]"));
}

TEST(KESignaraSerialization, Base64IsStrictAndSizeChecked) {
    EXPECT_EQ(KESignaraSerialization::decodeBase64("AAEC"), (KEData{0, 1, 2}));
    EXPECT_EQ(KESignaraSerialization::decodeBase64("AAE="), (KEData{0, 1}));
    EXPECT_EQ(KESignaraSerialization::decodeBase64("AA=="), (KEData{0}));
    EXPECT_EQ(KESignaraSerialization::decodeBase64(""), KEData{});
    for (const char* bad : {"AAE", "AA\nEC", "AA EC", "AA=C", "A===", "AB==", "AA*C"}) {
        EXPECT_FALSE(KESignaraSerialization::decodeBase64(bad)) << bad;
    }
    EXPECT_FALSE(KESignaraSerialization::decodeBase64("AAECAAEC", 5));
    EXPECT_TRUE(KESignaraSerialization::decodeBase64("AAECAAEC", 6));
}

TEST(KESignaraPasteInfo, ReadsInTheBackgroundAndGivesUpAfterTheTimeout) {
    // Lives as long as the process, like the main queue: a pending time-out may still refer to it.
    static kelvo::dispatch::SerialQueue& completions = *new kelvo::dispatch::SerialQueue("signara paste test");
    {
        std::promise<std::shared_ptr<const KESignaraPasteInfo>> done;
        KESignaraPasteInfo::pasteInfoFromPasteboard(
            [] { return std::optional<KEData>(KEData{'[', ']'}); }, kelvo::dispatch::globalQueue(), completions,
            std::chrono::hours(1), [&done](std::shared_ptr<const KESignaraPasteInfo> info) { done.set_value(info); });
        const auto info = done.get_future().get();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->commands(), json::array());
    }
    {
        std::promise<std::shared_ptr<const KESignaraPasteInfo>> done;
        KESignaraPasteInfo::pasteInfoFromPasteboard(
            [] { return std::optional<KEData>(); }, kelvo::dispatch::globalQueue(), completions, std::chrono::hours(1),
            [&done](std::shared_ptr<const KESignaraPasteInfo> info) { done.set_value(info); });
        const auto info = done.get_future().get();
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->commands());
    }
    {
        // The owner never delivers within the timeout: no paste info; the late data is dropped.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<std::shared_ptr<const KESignaraPasteInfo>> done;
        int calls = 0;
        KESignaraPasteInfo::pasteInfoFromPasteboard(
            [released] {
                released.wait();
                return std::optional<KEData>(KEData{'[', ']'});
            },
            kelvo::dispatch::globalQueue(), completions, std::chrono::milliseconds(1),
            [&done, &calls](std::shared_ptr<const KESignaraPasteInfo> info) {
                if (++calls == 1) {
                    done.set_value(info);
                }
            });
        EXPECT_FALSE(done.get_future().get());
        release.set_value();
        // Whatever the late read does goes through the same queue: after a barrier it has been dropped.
        completions.sync([] {});
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
