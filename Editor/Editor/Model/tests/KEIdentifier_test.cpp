#include "Model/KEIdentifier.h"

#include "Model/KEConnectionModel.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace {

using kelvo::engine::Unstructured;

TEST(KEIdentifier, MappingsAreBijectionsThatNeverYieldZero) {
    for (std::uint64_t seed : {0ULL, 1ULL, 0x9e3779b97f4a7c15ULL, ~0ULL}) {
        std::unordered_set<std::uint64_t> images;
        // Small numbers, numbers near the top and a stride through the range.
        std::vector<std::uint64_t> identifiers;
        for (std::uint64_t i = 1; i <= 2000; ++i) {
            identifiers.push_back(i);
            identifiers.push_back(~0ULL - i + 1);
            identifiers.push_back(i * 0x0123456789abcdefULL);
        }
        std::unordered_set<std::uint64_t> distinct(identifiers.begin(), identifiers.end());
        for (std::uint64_t identifier : distinct) {
            const std::uint64_t image = randomMappingWithSeed(seed, identifier);
            EXPECT_NE(image, 0u);
            EXPECT_EQ(image, randomMappingWithSeed(seed, identifier))
                << "the same identifier maps the same way";
            images.insert(image);
        }
        EXPECT_EQ(images.size(), distinct.size()) << "seed " << seed;
    }
    EXPECT_NE(randomMappingWithSeed(1, 42), randomMappingWithSeed(2, 42));
    EXPECT_NE(randomMappingWithSeed(7, 0), 0u);
}

TEST(KEIdentifier, SeededSourcesRepeatAndScopesRestore) {
    KESeededIdentifierSource first(5);
    KESeededIdentifierSource second(5);
    std::vector<std::uint64_t> a;
    std::vector<std::uint64_t> b;
    {
        KEScopedIdentifierSource scope(first);
        a = {KEIdentifierCreate(), KEIdentifierCreate(), randomSeedWithTime()};
    }
    {
        KEScopedIdentifierSource scope(second);
        b = {KEIdentifierCreate(), KEIdentifierCreate(), randomSeedWithTime()};
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a[0], a[1]);
    // Outside the scopes the random source is back.
    const std::uint64_t random = KEIdentifierCreate();
    EXPECT_NE(random, 0u);
    EXPECT_NE(random, a[0]);
}

TEST(KEIdentifier, RandomIdentifiersAreVersionFourUUIDPrefixes) {
    KEUUIDIdentifierSource source;
    std::unordered_set<std::uint64_t> seen;
    for (int i = 0; i < 100; ++i) {
        const std::uint64_t identifier = source.createIdentifier();
        // Byte 6 of the UUID carries the version in its high nibble.
        EXPECT_EQ((identifier >> 52) & 0xF, 4u);
        seen.insert(identifier);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(KEIdentifier, NumbersReadAsIdentifiers) {
    const struct {
        const char* name;
        Unstructured number;
        std::uint64_t expected;
    } cases[] = {
        {"id", Unstructured(0x8000000000000005ULL), 0x8000000000000005ULL},
        {"negative integer keeps its bits", Unstructured(-2LL), ~1ULL},
        {"float truncates", Unstructured(7.9), 7},
        {"negative float", Unstructured(-7.9), 0},
        {"huge float saturates", Unstructured(1e30), std::numeric_limits<std::uint64_t>::max()},
        {"text", Unstructured("7"), 0},
        {"nothing", Unstructured(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KEIdentifierValue(c.number), c.expected) << c.name;
    }
}

TEST(KEIdentifier, DraggingLocationIdentifierIsMadeOnce) {
    const std::uint64_t identifier = KEConnectionModel::draggingLocationIdentifier();
    EXPECT_NE(identifier, 0u);
    EXPECT_EQ(KEConnectionModel::draggingLocationIdentifier(), identifier);
}

} // namespace
