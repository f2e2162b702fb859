#include "LayerImport/KESignaraErrors.h"

#include <gtest/gtest.h>

namespace {

TEST(KESignaraErrors, ErrorsCarryDescriptionAndTextInTheirPlaces) {
    const KEError error = KESignaraError::noPortWithTag(181, "builtin.layer.text");
    EXPECT_EQ(error.domain, "com.orvanta.lattix.signara.errors");
    EXPECT_EQ(error.code, 16);
    EXPECT_EQ(error.message, "Signara Error");
    EXPECT_EQ(error.recoverySuggestion, "No port with tag (181) on layer with prototype (builtin.layer.text).");
    EXPECT_EQ(KESignaraText(error), error.recoverySuggestion);
    EXPECT_EQ(KESignaraText(KESignaraError::unableToGetSignaraFromPasteboard()),
              "Unable to get signara from pasteboard.");
    EXPECT_EQ(KESignaraError::unableToGetSignaraFromPasteboard().code, 7);
    EXPECT_EQ(KESignaraText(KESignaraError::initFailed()), "Failed to initialize signara reader.");
}

TEST(KESignaraErrors, WarningsThatNoRunGives) {
    const KEError unused = KESignaraWarning::unusedProperties({"fill.type", "name"}, "Card", "rectangle");
    EXPECT_EQ(unused.code, 12);
    EXPECT_EQ(unused.message, "Layer \"Card\" of type \"rectangle\" had ignored properties: fill.type, name.");
    const KEError value = KESignaraWarning::unsupportedValue("blend", "multiply");
    EXPECT_EQ(value.code, 3);
    EXPECT_EQ(value.message, "Property \"blend\" does not support \"multiply\" value.");
}

TEST(KESignaraErrors, WarningsAlertGroupsEqualTexts) {
    const std::vector<KEError> warnings = {
        KESignaraWarning::unsupportedLayerType("slice"), KESignaraWarning::excessiveLayerCount(101),
        KESignaraWarning::unsupportedLayerType("slice"), KESignaraWarning::unsupportedLayerType("slice")};
    EXPECT_EQ(KESignaraWarning::listString(warnings),
              "\u2022 Unknown layer type: slice. (3)\n"
              "\u2022 Inserting an excessive number of layers (101) which could lead to degraded performance.\n");
    const KESignaraWarning::Alert alert = KESignaraWarning::alertWithWarnings({KESignaraWarning::invalidMask()});
    EXPECT_EQ(alert.messageText, "Signara Correctness Warning");
    EXPECT_EQ(alert.informativeText,
              "The following issues may affect the accuracy of layers imported via signara:\n\n"
              "\u2022 Invalid or incomplete masking information was encountered and ignored.\n");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Paste as Image Instead"}));
}

} // namespace
