// crashcatch-crasher DIRECTORY URL MODE: installs the crash handler with reports in DIRECTORY for URL, then
// crashes: "segv" (a bad write), "abort", "terminate" (an exception nobody catches), or "off-segv" (a bad
// write after the user turned crash reports off). Exits with 3 when the handler is switched off, 2 when it
// cannot be made.

#include "Crashcatch/OVBreakpadExceptionHandler.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

__attribute__((noinline, no_sanitize("undefined", "address"))) void writeToBadAddress() {
    volatile std::uintptr_t address = 8; // read at run time, so the compiler cannot see the bad write
    *reinterpret_cast<volatile int*>(address) = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: crashcatch-crasher DIRECTORY URL MODE\n");
        return 1;
    }
    const std::string mode = argv[3];
    const auto handler = OVBreakpadExceptionHandler::create(
        argv[2], {{"device_id", "DEVICE-1"}, {"Device", "Linux"}, {"long_value", std::string(300, 'x')}},
        std::nullopt, "dev", argv[1]);
    if (!handler) {
        return std::getenv("OV_DISABLE_BREAKPAD") != nullptr ? 3 : 2;
    }
    if (mode == "off-segv") {
        handler->uninstall();
        writeToBadAddress();
    } else if (mode == "segv") {
        writeToBadAddress();
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "terminate") {
        try {
            throw std::runtime_error("the model lost its root");
        } catch (...) {
            std::terminate();
        }
    }
    return 0;
}
