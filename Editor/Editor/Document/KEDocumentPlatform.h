// The platform a new composition is made for; each has a default device in the device library.

#pragma once

#include <cstdint>

enum class KEDocumentPlatform : std::uint64_t { Android = 0, IOS = 1, DesktopWindow = 2 };
