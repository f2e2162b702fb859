#include "KEUserErrors.h"

#include "Model/KEValueType.h"

#include <QCoreApplication>

#include <initializer_list>

namespace {

std::string localized(const char* text) {
    return QCoreApplication::translate("KEUserErrors", text).toStdString();
}

// Fills each "%@" of a translated format with the next argument, in order; arguments are taken as they
// stand, so a "%" inside a name is never read as a placeholder.
std::string format(const char* text, std::initializer_list<std::string> arguments) {
    const std::string pattern = localized(text);
    std::string result;
    auto argument = arguments.begin();
    std::size_t start = 0;
    for (std::size_t found = pattern.find("%@"); found != std::string::npos && argument != arguments.end();
         found = pattern.find("%@", start)) {
        result.append(pattern, start, found - start);
        result += *argument++;
        start = found + 2;
    }
    result.append(pattern, start);
    return result;
}

KEError errorWithTitle(std::string title, std::string description) {
    return KEError{KEEditorErrorDomain, 0, std::move(title), std::move(description)};
}

std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed.size() == 1) {
        return trimmed;
    }
    return trimmed.substr(slash + 1);
}

} // namespace

KEError KEUserErrors::invalidEditError() {
    return errorWithTitle(localized("Could not apply edit to composition"),
                          localized("The composition became invalid and could not be automatically corrected."));
}

KEError KEUserErrors::invalidCompositionError() {
    return errorWithTitle(localized("Could not load composition"),
                          localized("The composition was invalid and could not be automatically corrected."));
}

KEError KEUserErrors::failedToShareCompositionErrorWithDeviceName(const std::string& deviceName) {
    return errorWithTitle(format("Could not export composition to %@", {deviceName}),
                          localized("Please ensure the device is connected and try again."));
}

KEError KEUserErrors::addResourceErrorForType(KEValueType type) {
    const char* description = "Resource type is unsupported.";
    switch (type) {
    case KEValueType::Image: description = "Image resource may be corrupt or have an unsupported encoding."; break;
    case KEValueType::Video: description = "Video resource may be corrupt or have an unsupported encoding."; break;
    case KEValueType::Model: description = "Model resource may be corrupt or have an unknown format."; break;
    default: break;
    }
    return errorWithTitle(localized("Could not add resource"), localized(description));
}

KEError KEUserErrors::systemMakerNotValidErrorWithName(const std::string& name) {
    return errorWithTitle(format("Could not load system maker %@", {name}),
                          localized("The system maker may be corrupt or have an unsupported encoding."));
}

KEError KEUserErrors::failedToSaveSystemMakerWithPath(const std::string& path) {
    const std::string name = lastPathComponent(path);
    return errorWithTitle(format("Could not create system maker %@", {name}),
                          format("The system maker %@ may already exist in %@", {name, path}));
}

KEError KEUserErrors::systemMakerComponentAlreadyExistsWithName(const std::string& name) {
    return errorWithTitle(localized("Component Already Exists"),
                          format("A component named %@ already exists, please enter a different name.", {name}));
}

std::string appVersionString() {
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) {
        return "Development Build";
    }
    return format("%@ %@ %@", {localized("Version"), version.toStdString(), std::string()});
}
