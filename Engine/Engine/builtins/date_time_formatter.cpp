#include "Engine/builtins/date_time_formatter.h"

#include "Engine/builtins/math_numbers.h"
#include "Engine/builtins/prototype_records.h"
#include "Engine/evaluator/patch_state.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>
#include <locale.h>
#include <time.h>

namespace kelvo::engine {

namespace {

constexpr std::uint64_t kTimeTag = 1;
constexpr std::uint64_t kFormatTag = 2;
constexpr std::uint64_t kCustomFormatTag = 3;
constexpr std::uint64_t kDateTimeTextTag = 1001;

static_assert(sizeof(std::time_t) >= sizeof(long long), "whole seconds are broken down as a 64-bit count");

// The result's room, its terminating zero included.
constexpr std::size_t kBufferSize = 128;

// Made once and kept for the life of the process; strftime_l with it does not read the global locale,
// which an application may have set from the environment.
locale_t dateTimeCLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The formats' (label, strftime format) pairs in Format order; the last, "Custom", has no format and
// stands for the Custom Format input. The Format port's options are the labels.
const std::vector<std::pair<std::string, std::string>>& formatPresets() {
    static const std::vector<std::pair<std::string, std::string>> presets = {
        {"12 Hour Time (9:41 AM)", "%l:%M %p"},
        {"12 Hour Time (9:41:00 AM)", "%l:%M:%S %p"},
        {"24 Hour Time (09:41)", "%H:%M"},
        {"24 Hour Time (09:41:00)", "%H:%M:%S"},
        {"Short Date (2016-04-01)", "%Y-%m-%d"},
        {"Short Date (01-04-2016)", "%d-%m-%Y"},
        {"Short Date (04-01-2016)", "%m-%d-%Y"},
        {"Medium Date (Jan 1, 2016)", "%b %-d, %Y"},
        {"Medium Date (1 Jan, 2016)", "%-d %b, %Y"},
        {"Long Date (January 1, 2016)", "%B %-d, %Y"},
        {"Long Date (1 January, 2016)", "%-d %B, %Y"},
        {"Media Time (03:20)", "%M:%S"},
        {"Short Media Time (3:20)", "%-M:%S"},
        {"Custom", ""},
    };
    return presets;
}

// The time formatted in UTC and the "C" locale; empty when it produces nothing, needs more than 127
// bytes or the time is no date.
std::string formatTime(double seconds, const std::string& format) {
    // False for NaN: the whole seconds must fit the 64-bit count.
    if (!(seconds >= -kTwoToThe63 && seconds < kTwoToThe63)) {
        return {};
    }
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm fields{};
    const locale_t locale = dateTimeCLocale();
    if (locale == static_cast<locale_t>(nullptr) || gmtime_r(&whole, &fields) == nullptr) {
        return {};
    }
    char buffer[kBufferSize];
    const std::size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &fields, locale);
    return std::string(buffer, length);
}

} // namespace

void DateTimeFormatterPatch::evaluate(State& state) {
    const double seconds = static_cast<double>(state.read(kTimeTag));
    const auto index = static_cast<std::uint64_t>(static_cast<long long>(state.read(kFormatTag)));
    const auto& presets = formatPresets();
    std::string chosen = index < presets.size() - 1 ? presets[index].second : std::string();
    if (chosen.empty()) {
        chosen = static_cast<std::string>(state.read(kCustomFormatTag));
    }
    state.write(kDateTimeTextTag, Value(formatTime(seconds, chosen)));
}

Patch DateTimeFormatterPatch::prototypePatch() {
    std::vector<std::string> labels;
    for (const auto& preset : formatPresets()) {
        labels.push_back(preset.first);
    }
    return prototypeRecord("Date & Time Formatter",
                           {prototypePort(kTimeTag, "Time", TypeFloat, 0, Value(0.0)),
                            enumPort(kFormatTag, "Format", 0, std::move(labels)),
                            prototypePort(kCustomFormatTag, "Custom Format", TypeString, 0, Value(""))},
                           {prototypePort(kDateTimeTextTag, "", TypeString, 0, Value())});
}

} // namespace kelvo::engine
