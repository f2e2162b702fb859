#include "Dispatch/once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using kelvo::dispatch::once;
using kelvo::dispatch::OnceFlag;

TEST(Once, RunsOnceWhateverTheNumberOfThreads) {
    OnceFlag flag;
    std::atomic<int> runs{0};
    std::atomic<int> sawInitialised{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            once(flag, [&] { runs.fetch_add(1); });
            if (runs.load() == 1) {
                sawInitialised.fetch_add(1); // every caller returns after the initialisation
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sawInitialised.load(), 8);
}

TEST(Once, AnInitialisationThatThrowsIsTriedAgain) {
    OnceFlag flag;
    int attempts = 0;
    EXPECT_THROW(once(flag,
                      [&] {
                          ++attempts;
                          throw std::runtime_error("not yet");
                      }),
                 std::runtime_error);
    once(flag, [&] { ++attempts; });
    once(flag, [&] { ++attempts; });
    EXPECT_EQ(attempts, 2);
}

} // namespace
