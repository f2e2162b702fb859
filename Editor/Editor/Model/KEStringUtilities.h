// Text operations of the model on UTF-8 strings, independent of the process locale.

#pragma once

#include <string>
#include <string_view>

// Every character with a lower-case form replaced by it (Unicode simple case mapping); bytes that are not
// valid UTF-8 are kept as they are.
std::string KELowercaseString(std::string_view text);

// The text without white space and line breaks at either end: the Unicode space separators, the line and
// paragraph separators, tab, line feed, vertical tab, form feed, carriage return and next line.
std::string_view KETrimWhitespaceAndNewlines(std::string_view text);

// A number written in the model's description formats: shortest round-trip form for doubles.
std::string KEDoubleText(double number);

// An object address as the description formats print it ("0x..." in hexadecimal).
std::string KEAddressText(const void* address);
