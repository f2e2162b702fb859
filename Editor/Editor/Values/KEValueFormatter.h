// KEValueFormatter: the short texts of port values (patch nodes, the layer panel, the value editors and the
// model's own stringValue), and the reading of typed text back into a value of the port's type.
//
// Formatting needs no instance. Reading does: number fields take arithmetic ("2*(3+4", "w/2", "10%3"),
// evaluated by an expression parser that each formatter owns, whose device constants (w, h, s and their
// long names) follow the device its editor window previews. Either "." or "," is a decimal separator.
//
// Every number text is written and read in one fixed form ("." for decimals, no grouping), whatever the
// process locale or the user's, so a document shows and reads the same on every machine.
//
// Text that does not read as a number gives no value, so that a half-typed field sends nothing rather than
// a zero. Integers are read exactly (a typed 12345678901 stays 12345678901); only an expression goes
// through floating point.
//
// Main thread only for reading; the class operations may be called from any thread.

#pragma once

#include "Model/KETypeInfo.h"
#include "Model/KEValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mu {
class Parser;
} // namespace mu

class KEValueFormatter final {
  public:
    // Also makes the class's value text the model's stringValue (once per process).
    KEValueFormatter();
    ~KEValueFormatter();
    KEValueFormatter(const KEValueFormatter&) = delete;
    KEValueFormatter& operator=(const KEValueFormatter&) = delete;

    // ---- Formatting.
    // The display text of a value under its port's type info.
    static std::string stringFromValue(const KEValue& value, const KETypeInfo& typeInfo);
    // "Auto" for 0 in a Size-subtyped number type and for the auto sentinel's number; otherwise the engine's
    // number text (two decimals below 1000, one from there, trailing zeros dropped).
    static std::string stringFromNumber(double number, const KETypeInfo& typeInfo);
    // The same without an auto rule: never "Auto".
    static std::string stringFromNumber(double number);
    static std::string stringFromInteger(std::int64_t integer);
    static std::string stringFromDuration(double seconds);
    static std::string stringFromAngle(double degrees);
    // 1.0 is 100 %.
    static std::string stringFromPercent(double fraction);
    // The component labels of a vector: "R" "G" "B" "A" for colours, "W" "H" "D" "T" for sizes, else
    // "X" "Y" "Z" "W".
    static const std::array<std::string_view, 4>& labelTextsForFloatType(KEValueSubtype subtype);

    // ---- Reading (main thread).
    // A value of the type the text reads as (vectors: as many numbers as the text holds, one to four);
    // none when it reads as nothing, or for types that cannot be typed.
    KEValueRef valueFromString(const std::string& text, const KETypeInfo& typeInfo);
    // The whole text as one number; the auto sentinel's number for "" or "auto" (any case) when the type
    // has one; none when the text is not a number.
    std::optional<double> numberFromString(const std::string& text, const KETypeInfo& typeInfo) const;
    std::optional<std::int64_t> integerFromString(const std::string& text) const;
    // The text as the duration, angle or percent formatter writes it, or as a plain number.
    std::optional<double> durationFromString(const std::string& text) const;
    std::optional<double> angleFromString(const std::string& text) const;
    std::optional<double> percentFromString(const std::string& text) const;

    // Defines w, W, width, h, H, height (points) and s, S, scale for expressions.
    void updateDeviceConstants(double screenWidth, double screenHeight, double screenScale);

    // The text after expression evaluation: the result as a plain number, or the text unchanged when it
    // is not an expression.
    std::string preProcessNumericString(const std::string& text);
    // The expression's value, with trailing operators dropped and open parentheses closed; none when it
    // does not evaluate with either decimal separator.
    std::optional<double> evaluateExpression(const std::string& text);

    // The parser, made on first use.
    mu::Parser& muParser();

  private:
    std::unique_ptr<mu::Parser> parser_;
};

using KEValueFormatterRef = std::shared_ptr<KEValueFormatter>;
