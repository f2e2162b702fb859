// The editor's own user-facing errors and its version text. An error's message becomes an alert's title
// and its recovery suggestion the alert's informative text. Texts are translated with the English text as
// the key. Nothing here keeps state: any thread.

#pragma once

#include "Outcome/KEError.h"

#include <cstdint>
#include <string>

enum class KEValueType : std::uint8_t;

inline constexpr const char* KEEditorErrorDomain = "com.orvanta.Kelvo.engine";

struct KEUserErrors final {
    static KEError invalidEditError();
    static KEError invalidCompositionError();
    static KEError failedToShareCompositionErrorWithDeviceName(const std::string& deviceName);
    static KEError addResourceErrorForType(KEValueType type);
    static KEError systemMakerNotValidErrorWithName(const std::string& name);
    // Names the path's last component in the title, then it and the whole path in the suggestion.
    static KEError failedToSaveSystemMakerWithPath(const std::string& path);
    static KEError systemMakerComponentAlreadyExistsWithName(const std::string& name);
};

// "Version <version> " from the application's version, or "Development Build" when it has none.
std::string appVersionString();
