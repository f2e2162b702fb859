#include "Model/KEIdentifier.h"

#include "Model/KEConnectionModel.h"

#include "Base/unstructured.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <limits>
#include <thread>
#include <unordered_set>
#include <vector>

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
    // Every bit but the version nibble's takes both values; enough draws to cross many buffer refills.
    std::uint64_t ones = 0;
    std::uint64_t zeros = 0;
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        const std::uint64_t identifier = source.createIdentifier();
        // Byte 6 of the UUID carries the version in its high nibble.
        EXPECT_EQ((identifier >> 52) & 0xF, 4u);
        ones |= identifier;
        zeros |= ~identifier;
        seen.insert(identifier);
    }
    const std::uint64_t version = 0xFULL << 52;
    EXPECT_EQ(ones | version, ~0ULL);
    EXPECT_EQ(zeros | version, ~0ULL);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCount));
}

TEST(KEIdentifier, RandomIdentifiersDifferAcrossThreadsAndForks) {
    KEUUIDIdentifierSource source;
    std::vector<std::uint64_t> drawn(64);
    std::thread other([&] {
        for (std::uint64_t& identifier : drawn) {
            identifier = source.createIdentifier();
        }
    });
    other.join();
    std::unordered_set<std::uint64_t> seen(drawn.begin(), drawn.end());
    for (int i = 0; i < 64; ++i) {
        seen.insert(source.createIdentifier());
    }
    EXPECT_EQ(seen.size(), 128u);

    // A child process must not repeat the identifiers its parent makes next (from bytes both would hold).
    source.createIdentifier();
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t identifiers[4];
        for (std::uint64_t& identifier : identifiers) {
            identifier = source.createIdentifier();
        }
        const bool written = write(pipeEnds[1], identifiers, sizeof identifiers) == sizeof identifiers;
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::uint64_t fromChild[4] = {};
    EXPECT_EQ(read(pipeEnds[0], fromChild, sizeof fromChild), static_cast<ssize_t>(sizeof fromChild));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const std::uint64_t parent : {source.createIdentifier(), source.createIdentifier(),
                                       source.createIdentifier(), source.createIdentifier()}) {
        for (const std::uint64_t identifier : fromChild) {
            EXPECT_NE(parent, identifier);
        }
    }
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
