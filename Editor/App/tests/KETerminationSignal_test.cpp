#include "KETerminationSignal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <csignal>

namespace {

TEST(KETerminationSignal, SigtermRunsTheTerminationInTheMainLoopAndTheEarlierHandlerComesBack) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    int terminations = 0;
    {
        KETerminationSignal termination([&terminations] { ++terminations; });
        ASSERT_TRUE(termination.isInstalled());
        ASSERT_EQ(::raise(SIGTERM), 0);
        // Not inside the handler: in the loop.
        EXPECT_EQ(terminations, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (terminations == 0 && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(terminations, 1);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
