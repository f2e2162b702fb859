// The main of every GoogleTest binary: the tests run in a private home that is removed when they end, whether
// CTest or a person starts the binary, and a broken invariant logged during a test fails that test.

#include "fault_watch.h"
#include "private_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <system_error>

int main(int argc, char** argv) {
    const std::filesystem::path home = kelvo::testing::usePrivateHome();
    ::testing::InitGoogleMock(&argc, argv);
    kelvo::testing::reportFaults(
        [](std::string_view line) { ADD_FAILURE() << "A broken invariant was logged: " << line; });
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
