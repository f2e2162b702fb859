#include "LayerImport/KESignaraErrors.h"

#include "Model/KELocalization.h"

#include <charconv>
#include <map>

std::string KESignaraFormat(std::string_view format, const std::vector<std::string>& arguments) {
    const std::string localized = KELocalizedString(format);
    std::string out;
    out.reserve(localized.size());
    std::size_t next = 0; // the argument a plain "%@" takes
    for (std::size_t i = 0; i < localized.size(); ++i) {
        if (localized.compare(i, 2, "%@") == 0) {
            out += next < arguments.size() ? arguments[next] : std::string();
            ++next;
            ++i;
            continue;
        }
        // "%<n>$<conversion>": the n-th argument; the conversion only says how the caller formatted it.
        if (localized[i] == '%' && i + 2 < localized.size() && localized[i + 1] >= '1' &&
            localized[i + 1] <= '9' && localized[i + 2] == '$') {
            const std::size_t index = static_cast<std::size_t>(localized[i + 1] - '1');
            std::size_t end = i + 3;
            while (end < localized.size() && (localized[end] == 'l' || localized[end] == 'h')) {
                ++end;
            }
            if (end < localized.size()) {
                out += index < arguments.size() ? arguments[index] : std::string();
                i = end;
                continue;
            }
        }
        out += localized[i];
    }
    return out;
}

const std::string& KESignaraText(const KEError& error) {
    return error.domain == kKESignaraErrorDomain ? error.recoverySuggestion : error.message;
}

namespace KESignaraError {

std::string localizedDescription() {
    return KELocalizedString("Signara Error");
}

KEError make(std::int64_t code, std::string text) {
    return KEError{kKESignaraErrorDomain, code, localizedDescription(), std::move(text)};
}

namespace {
KEError with(std::int64_t code, std::string_view format, const std::vector<std::string>& arguments = {}) {
    return make(code, KESignaraFormat(format, arguments));
}
} // namespace

KEError initFailed() { return with(1, "Failed to initialize signara reader."); }
KEError versionBelowMinimum(const std::string& version, const std::string& minimum) {
    return with(2, "Signara version %1$@ is below minimum supported version %2$@.", {version, minimum});
}
KEError versionAboveMaximum(const std::string& version, const std::string& maximum) {
    return with(3, "Signara version %1$@ is above maximum supported version %2$@.", {version, maximum});
}
KEError versionMissing() { return with(4, "Signara version is missing from signara data."); }
KEError noSignaraData() { return with(5, "No signara data provided."); }
KEError unsupportedCommand(const std::string& operation) {
    return with(6, "Unsupported signara command: %1$@.", {operation});
}
KEError unableToGetSignaraFromPasteboard() { return with(7, "Unable to get signara from pasteboard."); }
KEError patchUnavailable(const std::string& prototype) {
    return with(8, "Required patch with prototype \"%1$@\" unavailable.", {prototype});
}
KEError imageInvalidIdentifier(const std::string& value) {
    return with(9, "Image had invalid identifier value (%1$@).", {value});
}
KEError imageDataMissing() { return with(10, "Image missing base64 encoded data."); }
KEError imageDecodingFailed() { return with(11, "Unable to decode base64 encoded image data."); }
KEError imageWithIdentifierNotFound(const std::string& identifier) {
    return with(12, "Image with identifier (%1$@) not found.", {identifier});
}
KEError imageUploadToEngineFailed() { return with(13, "No valid image identifier for image layer."); }
KEError missingLayerKeyPath(const std::string& keyPath) {
    return with(14, "Missing data for layer key path (%1$@).", {keyPath});
}
KEError invalidValue(const std::string& value, const std::string& keyPath) {
    return with(15, "Invalid value (%1$@) for layer key path (%2$@).", {value, keyPath});
}
KEError noPortWithTag(std::uint64_t tag, const std::string& prototype) {
    return with(16, "No port with tag (%1$d) on layer with prototype (%2$@).", {std::to_string(tag), prototype});
}
KEError imagesTooLarge(std::uint64_t pixels, std::uint64_t maximum) {
    // Whole millions, rounded up, so that a total just above the limit never reads as equal to it.
    const auto millions = [](std::uint64_t count) {
        return std::to_string(count / 1'000'000 + (count % 1'000'000 != 0));
    };
    return with(17, "The images hold %1$@ million pixels together; one paste may hold at most %2$@ million.",
                {millions(pixels), std::to_string(maximum / 1'000'000)});
}

} // namespace KESignaraError

namespace KESignaraWarning {

std::string localizedDescription() {
    return KELocalizedString("Signara Correctness Warning");
}

KEError make(std::int64_t code, std::string text) {
    return KEError{kKESignaraWarningDomain, code, std::move(text), localizedDescription()};
}

namespace {
KEError with(std::int64_t code, std::string_view format, const std::vector<std::string>& arguments = {}) {
    return make(code, KESignaraFormat(format, arguments));
}
} // namespace

KEError unsupportedLayerType(const std::string& type) { return with(1, "Unknown layer type: %1$@.", {type}); }
KEError unsupportedTextAlignment(const std::string& alignment) {
    return with(2, "Text alignment does not support \"%1$@\"; using \"left\" instead.", {alignment});
}
KEError unsupportedValue(const std::string& value, const std::string& keyPath) {
    return with(3, "Property \"%1$@\" does not support \"%2$@\" value.", {value, keyPath});
}
KEError unsupportedBorderForLayerType(const std::string& type) {
    return with(4, "Borders are not supported on layer type \"%1$@\"; ignored.", {type});
}
KEError unsupportedBorderGradient() {
    return with(5, "Borders with gradients are not supported; using gradient start color as fill instead.");
}
KEError unsupportedBorderPosition(const std::string& position) {
    return with(6, "Border does not support position \"%1$@\"; using \"center\" instead.", {position});
}
KEError unsupportedBorderType(const std::string& type) {
    return with(7, "Border does not support type \"%1$@\"; border ignored.", {type});
}
KEError unspecifiedBorderType() { return with(8, "Border does not specify type; border ignored."); }
KEError innerShadowsOnLayerType(const std::string& type) {
    return with(9, "Inner shadows on layer of type \"%1$@\" not supported; ignored.", {type});
}
KEError multipleShadowsOnLayerType(const std::string& type) {
    return with(10, "Multiple shadows on layer of type \"%1$@\" not supported; using first only.", {type});
}
KEError invalidMask() { return with(11, "Invalid or incomplete masking information was encountered and ignored."); }
KEError unusedProperties(const std::vector<std::string>& paths, const std::string& layerName,
                         const std::string& layerType) {
    std::string joined;
    for (const std::string& path : paths) {
        joined += (joined.empty() ? "" : ", ") + path;
    }
    return with(12, "Layer \"%1$@\" of type \"%2$@\" had ignored properties: %3$@.", {layerName, layerType, joined});
}
KEError excessiveLayerCount(std::size_t count) {
    return with(13, "Inserting an excessive number of layers (%1$lu) which could lead to degraded performance.",
                {std::to_string(count)});
}
KEError lineHeightWithoutOtherFontInfo() {
    return with(14, "Text may be incorrectly positioned due to specifying line height without other necessary "
                    "information for properly positioning, such as font size and baseline.");
}
KEError textHasMultipleAttributeRuns() {
    return with(15, "Text may be styled incorrectly because it contains multiple attribute runs, but we can only "
                    "apply one for the entire run.");
}

std::string listString(const std::vector<KEError>& warnings) {
    std::vector<std::string> order;
    std::map<std::string, std::size_t> counts;
    for (const KEError& warning : warnings) {
        if (counts[warning.message]++ == 0) {
            order.push_back(warning.message);
        }
    }
    std::string list;
    for (const std::string& text : order) {
        const std::size_t count = counts[text];
        list += "\u2022 " + text + (count >= 2 ? " (" + std::to_string(count) + ")" : std::string()) + "\n";
    }
    return list;
}

Alert alertWithWarnings(const std::vector<KEError>& warnings) {
    return Alert{
        .messageText = localizedDescription(),
        .informativeText = KESignaraFormat(
            "The following issues may affect the accuracy of layers imported via signara:\n\n%@",
            {listString(warnings)}),
        .buttons = {KELocalizedString("OK"), KELocalizedString("Paste as Image Instead")},
    };
}

} // namespace KESignaraWarning
