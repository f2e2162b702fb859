// Signara errors and warnings. An error stops a layer import; warnings are collected while it goes on and
// shown together. Both are KEErrors of their own domain: an error carries "Signara Error" as its message and
// its text as recovery suggestion; a warning carries its text as message (the failure reason) and
// "Signara Correctness Warning" as recovery suggestion, which is the description its alert shows as title.
// Every text is localised by its English key, then its positional placeholders are filled in.

#pragma once

#include "Outcome/KEError.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kKESignaraErrorDomain = "com.orvanta.lattix.signara.errors";
inline constexpr const char* kKESignaraWarningDomain = "com.orvanta.lattix.signara.warnings";
// The debug prompt's one error: code 0, its text as message.
inline constexpr const char* kKESignaraReaderErrorDomain = "com.orvanta.lattix.signaraReader";

using KESignaraWarnings = std::vector<KEError>;

// `format` localised, with "%1$@", "%1$d", "%1$lu" (and %2$...) replaced by the arguments in order.
std::string KESignaraFormat(std::string_view format, const std::vector<std::string>& arguments);

// The text of a Signara error or warning: the recovery suggestion of an error, the message of a warning.
const std::string& KESignaraText(const KEError& error);

namespace KESignaraError {
KEError make(std::int64_t code, std::string text);
std::string localizedDescription(); // "Signara Error"
KEError initFailed();
KEError versionBelowMinimum(const std::string& version, const std::string& minimum);
KEError versionAboveMaximum(const std::string& version, const std::string& maximum);
KEError versionMissing();
KEError noSignaraData();
KEError unsupportedCommand(const std::string& operation);
KEError unableToGetSignaraFromPasteboard();
KEError patchUnavailable(const std::string& prototype);
KEError imageInvalidIdentifier(const std::string& value);
KEError imageDataMissing();
KEError imageDecodingFailed();
KEError imageWithIdentifierNotFound(const std::string& identifier);
KEError imageUploadToEngineFailed();
KEError missingLayerKeyPath(const std::string& keyPath);
KEError invalidValue(const std::string& value, const std::string& keyPath);
KEError noPortWithTag(std::uint64_t tag, const std::string& prototype);
// The images of one import would decode to more pixels than one import may hold (code 17).
KEError imagesTooLarge(std::uint64_t pixels, std::uint64_t maximum);
} // namespace KESignaraError

namespace KESignaraWarning {
KEError make(std::int64_t code, std::string text);
std::string localizedDescription(); // "Signara Correctness Warning"
KEError unsupportedLayerType(const std::string& type);
KEError unsupportedTextAlignment(const std::string& alignment);
KEError unsupportedValue(const std::string& value, const std::string& keyPath);
KEError unsupportedBorderForLayerType(const std::string& type);
KEError unsupportedBorderGradient();
KEError unsupportedBorderPosition(const std::string& position);
KEError unsupportedBorderType(const std::string& type);
KEError unspecifiedBorderType();
KEError innerShadowsOnLayerType(const std::string& type);
KEError multipleShadowsOnLayerType(const std::string& type);
KEError invalidMask();
KEError unusedProperties(const std::vector<std::string>& paths, const std::string& layerName,
                         const std::string& layerType);
KEError excessiveLayerCount(std::size_t count);
KEError lineHeightWithoutOtherFontInfo();
KEError textHasMultipleAttributeRuns();

// The warnings grouped by text, one line per group: "• <text>\n", with " (<n>)" before the line break
// when the group holds two or more. Groups in order of first appearance.
std::string listString(const std::vector<KEError>& warnings);

// What the warnings alert shows: its title, informative text and buttons ("OK", "Paste as Image Instead").
struct Alert {
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
};
Alert alertWithWarnings(const std::vector<KEError>& warnings);
} // namespace KESignaraWarning
