#include "Model/KELocalization.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& localizerMutex() {
    static std::mutex mutex;
    return mutex;
}

KELocalizer& currentLocalizer() {
    static KELocalizer localizer;
    return localizer;
}

} // namespace

std::string KELocalizedString(std::string_view key) {
    std::lock_guard lock(localizerMutex());
    if (const KELocalizer& localizer = currentLocalizer()) {
        std::string text = localizer(key);
        if (!text.empty()) {
            return text;
        }
    }
    return std::string(key);
}

KELocalizer KESetLocalizer(KELocalizer localizer) {
    std::lock_guard lock(localizerMutex());
    return std::exchange(currentLocalizer(), std::move(localizer));
}
