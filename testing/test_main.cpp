// The main of every GoogleTest binary: the tests run in a private home that is removed when they end, whether
// CTest or a person starts the binary.

#include "private_home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <system_error>

int main(int argc, char** argv) {
    const std::filesystem::path home = kelvo::testing::usePrivateHome();
    ::testing::InitGoogleMock(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
