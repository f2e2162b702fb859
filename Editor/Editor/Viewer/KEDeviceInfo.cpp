#include "Viewer/KEDeviceInfo.h"

#include "Viewer/KEViewerResources.h"

#include "Outcome/KELog.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kErrorDomain = "com.orvanta.Kelvo.device";
constexpr const char* kSharedImagePrefix = "x-shared-image";
// Screens beyond these are no device: the renderer would refuse their pictures anyway.
constexpr double kMaxScreenPoints = 8192.0;
constexpr double kMaxScreenScale = 8.0;

KEError deviceError(const fs::path& where, const std::string& message) {
    return KEError{kErrorDomain,
                   1,
                   "The device \"" + where.filename().string() + "\" could not be read: " + message,
                   {}};
}

// Reads the members of one "info.json" object, refusing the first one of a wrong kind.
class MemberReader {
  public:
    MemberReader(const json& info, fs::path where) : info_(info), where_(std::move(where)) {}

    const std::optional<std::string>& failure() const { return failure_; }

    const json* member(const char* name, bool required) {
        const auto found = info_.find(name);
        if (found == info_.end() || found->is_null()) {
            if (required) {
                fail(name, "is missing");
            }
            return nullptr;
        }
        return &*found;
    }

    std::string text(const char* name, bool required) {
        const json* value = member(name, required);
        if (value == nullptr) {
            return {};
        }
        if (!value->is_string()) {
            fail(name, "is not a text");
            return {};
        }
        return value->get<std::string>();
    }

    double number(const char* name, double missing, bool required = false) {
        const json* value = member(name, required);
        if (value == nullptr) {
            return missing;
        }
        if (!value->is_number()) {
            fail(name, "is not a number");
            return missing;
        }
        return value->get<double>();
    }

    bool truth(const char* name) {
        const json* value = member(name, false);
        if (value == nullptr) {
            return false;
        }
        if (value->is_boolean()) {
            return value->get<bool>();
        }
        if (value->is_number()) {
            return value->get<double>() != 0.0;
        }
        fail(name, "is neither a truth value nor a number");
        return false;
    }

    // Up to `count` numbers; missing elements read as 0, further ones are ignored.
    std::vector<double> numbers(const char* name, std::size_t count, bool required = false) {
        std::vector<double> result(count, 0.0);
        const json* value = member(name, required);
        if (value == nullptr) {
            return result;
        }
        if (!value->is_array()) {
            fail(name, "is not an array");
            return result;
        }
        for (std::size_t i = 0; i < count && i < value->size(); ++i) {
            if (!(*value)[i].is_number()) {
                fail(name, "holds an element that is not a number");
                return result;
            }
            result[i] = (*value)[i].get<double>();
        }
        return result;
    }

    KESize size(const char* name, bool required = false) {
        const std::vector<double> v = numbers(name, 2, required);
        return {v[0], v[1]};
    }

    void fail(const std::string& name, const std::string& problem) {
        if (!failure_) {
            failure_ = "\"" + name + "\" " + problem;
        }
    }

    void note(const std::string& name, const std::string& problem) const {
        KELog("Device " + where_.filename().string() + ": \"" + name + "\" " + problem + "; left out");
    }

  private:
    const json& info_;
    fs::path where_;
    std::optional<std::string> failure_;
};

// The frame around the screen: no side thicker than the screen is long in that direction, so the device
// is at most three times the screen's size.
bool insetsFitScreen(const KEEdgeInsets& insets, const KESize& screen) {
    const auto within = [](double inset, double extent) { return inset >= 0.0 && inset <= extent; };
    return within(insets.top, screen.height) && within(insets.bottom, screen.height) &&
           within(insets.left, screen.width) && within(insets.right, screen.width);
}

// Single precision on the way in: a stored 2.2 reads as 2.200000047683716.
double singlePrecision(double value) {
    return static_cast<double>(static_cast<float>(value));
}

bool leavesFolder(const fs::path& relative) {
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) {
        return true;
    }
    for (const fs::path& part : relative) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<fs::path> KEDeviceInfo::interpretLocation(const json& value, const fs::path& bundle,
                                                        const fs::path& sharedImages) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string text = value.get<std::string>();
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.rfind(kSharedImagePrefix, 0) == 0) {
        const fs::path name = fs::path(text).filename();
        if (sharedImages.empty() || name.empty() || name == "." || name == "..") {
            return std::nullopt;
        }
        return sharedImages / name;
    }
    const fs::path relative(text);
    if (leavesFolder(relative)) {
        return std::nullopt;
    }
    return bundle.empty() ? relative : bundle / relative;
}

fs::path KEDeviceInfo::sharedImageBundleURL() {
    static const fs::path folder = KEViewerResourceFolder() / "SharedDeviceImages";
    return folder;
}

KEResult<KEDeviceInfoRef> KEDeviceInfo::fromSerializedRepresentation(const json& info, const fs::path& bundle,
                                                                     const fs::path& sharedImages) {
    const fs::path where = bundle.empty() ? fs::path("device") : bundle;
    if (!info.is_object()) {
        KELog("Device " + where.filename().string() + ": \"info.json\" does not hold an object; refused");
        return deviceError(where, "its description does not hold an object");
    }
    MemberReader read(info, where);
    Fields fields;
    fields.key = read.text("key", true);
    fields.displayName = read.text("displayName", true);
    fields.screenSize = read.size("screenSize", true);
    {
        const std::vector<double> insets = read.numbers("deviceInsets", 4);
        fields.deviceInsets = {insets[0], insets[1], insets[2], insets[3]};
    }
    fields.shadowOffset = read.size("shadowOffset");
    fields.screenScale = singlePrecision(read.number("screenScale", 0.0, true));
    fields.deviceImageScale = read.number("deviceImageScale", 1.0);
    fields.deviceImageOffset = read.size("deviceImageOffset");
    fields.handsImageScale = singlePrecision(read.number("handsImageScale", 0.0));
    fields.handsImageOffset = read.size("handsImageOffset");
    fields.handsOnTop = read.truth("handsOnTop");
    fields.viewerWindowNative = read.truth("viewerWindowNative");
    fields.mouseInput = read.truth("mouseInput");
    fields.platform = read.text("platform", false);
    fields.type = read.text("type", false);
    if (const json* hands = read.member("handsImages", false)) {
        if (!hands->is_array()) {
            read.fail("handsImages", "is not an array");
        } else {
            for (const json& element : *hands) {
                if (auto file = interpretLocation(element, bundle, sharedImages)) {
                    fields.handsImages.push_back(std::move(*file));
                } else {
                    read.note("handsImages", "names an image that is no location inside its folder");
                }
            }
        }
    }
    if (const json* images = read.member("deviceImages", false)) {
        if (!images->is_object()) {
            read.fail("deviceImages", "is not an object");
        } else {
            for (const auto& [colour, location] : images->items()) {
                if (auto file = interpretLocation(location, bundle, sharedImages)) {
                    fields.deviceImages.emplace(colour, std::move(*file));
                } else {
                    read.note("deviceImages." + colour, "is no location inside its folder");
                }
            }
        }
    }
    if (!read.failure()) {
        if (fields.key.empty()) {
            read.fail("key", "is empty");
        } else if (!(fields.screenSize.width > 0.0 && fields.screenSize.width <= kMaxScreenPoints &&
                     fields.screenSize.height > 0.0 && fields.screenSize.height <= kMaxScreenPoints)) {
            read.fail("screenSize", "is not a screen size (each side above 0 and at most 8192 points)");
        } else if (!(fields.screenScale > 0.0 && fields.screenScale <= kMaxScreenScale)) {
            read.fail("screenScale", "is not a scale (above 0 and at most 8)");
        } else if (!insetsFitScreen(fields.deviceInsets, fields.screenSize)) {
            // Larger ones leave the screen a speck in the viewer, or nothing at all.
            read.fail("deviceInsets", "are not insets of this screen (each at least 0 and at most the screen's "
                                      "height for top and bottom, its width for left and right)");
        } else if (!(fields.deviceImageScale > 0.0 && std::isfinite(fields.deviceImageScale))) {
            read.fail("deviceImageScale", "is not above 0");
        } else if (!fields.handsImages.empty() && !(fields.handsImageScale > 0.0)) {
            read.fail("handsImageScale", "is not above 0 while there are hand images");
        }
    }
    if (const auto& failure = read.failure()) {
        KELog("Device " + where.filename().string() + ": " + *failure + "; refused");
        return deviceError(where, *failure + ".");
    }
    return std::make_shared<const KEDeviceInfo>(Passkey{}, std::move(fields));
}

KEResult<KEDeviceInfoRef> KEDeviceInfo::readBundle(const fs::path& bundle) {
    std::error_code error;
    const fs::path file = bundle / "info.json";
    if (!fs::is_directory(bundle, error)) {
        KELog("Device " + bundle.filename().string() + ": not a folder; refused");
        return deviceError(bundle, "it is not a folder.");
    }
    if (!fs::is_regular_file(file, error)) {
        KELog("Device " + bundle.filename().string() + ": \"info.json\" is missing; refused");
        return deviceError(bundle, "it has no \"info.json\".");
    }
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > kKEDeviceInfoMaxBytes) {
        KELog("Device " + bundle.filename().string() + ": \"info.json\" is unreadable or too large; refused");
        return deviceError(bundle, "its \"info.json\" is unreadable or larger than 1 MiB.");
    }
    std::ifstream stream(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    json info = json::parse(text, nullptr, false);
    if (info.is_discarded()) {
        KELog("Device " + bundle.filename().string() + ": \"info.json\" is not valid JSON; refused");
        return deviceError(bundle, "its \"info.json\" is not valid JSON.");
    }
    return fromSerializedRepresentation(info, bundle, sharedImageBundleURL());
}

KEDeviceInfoRef KEDeviceInfo::genericDeviceWithName(const std::string& name, double scale,
                                                    KESize screenSize) {
    Fields fields;
    fields.key = "generic.device." + name;
    fields.displayName = name;
    fields.screenSize = screenSize;
    fields.screenScale = scale;
    fields.platform = "agnostic";
    return std::make_shared<const KEDeviceInfo>(Passkey{}, std::move(fields));
}

KEDeviceInfoRef KEDeviceInfo::fromDescription(const KEDeviceDescriptionRef& description) {
    if (!description) {
        return nullptr;
    }
    if (auto info = std::dynamic_pointer_cast<const KEDeviceInfo>(description)) {
        return info;
    }
    json form = description->serialized();
    if (form.is_object() && !form.contains("displayName")) {
        form["displayName"] = description->key();
    }
    KEResult<KEDeviceInfoRef> read = fromSerializedRepresentation(form, {}, {});
    return read ? read.value() : nullptr;
}

json KEDeviceInfo::serialized() const {
    const auto pair = [](KESize size) { return json::array({size.width, size.height}); };
    json hands = json::array();
    for (const fs::path& file : fields_.handsImages) {
        hands.push_back(file.filename().string());
    }
    json result = json::object();
    result["key"] = fields_.key;
    result["displayName"] = fields_.displayName;
    result["screenSize"] = pair(fields_.screenSize);
    const KEEdgeInsets& insets = fields_.deviceInsets;
    result["deviceInsets"] = json::array({insets.top, insets.left, insets.bottom, insets.right});
    result["shadowOffset"] = pair(fields_.shadowOffset);
    result["screenScale"] = fields_.screenScale;
    result["deviceImageScale"] = fields_.deviceImageScale;
    result["deviceImageOffset"] = pair(fields_.deviceImageOffset);
    result["handsImages"] = std::move(hands);
    result["handsImageScale"] = fields_.handsImageScale;
    result["handsImageOffset"] = pair(fields_.handsImageOffset);
    result["handsOnTop"] = fields_.handsOnTop;
    result["viewerWindowNative"] = fields_.viewerWindowNative;
    result["mouseInput"] = fields_.mouseInput;
    result["platform"] = fields_.platform;
    result["type"] = fields_.type;
    return result;
}

KEDeviceInfoRef KEDeviceInfo::withResizedViewer(KESize size) const {
    Fields fields = fields_;
    fields.screenSize = size;
    fields.deviceImages.clear();
    return std::make_shared<const KEDeviceInfo>(Passkey{}, std::move(fields));
}

bool KEDeviceInfo::isEqualToDeviceInfo(const KEDeviceInfo* other) const {
    return other == this || (other != nullptr && other->fields_.key == fields_.key);
}

std::string KEDeviceInfo::description() const {
    return "<KEDeviceInfo " + fields_.key + ">";
}

std::optional<fs::path> KEDeviceInfo::deviceImageForColor(const std::string& colour) const {
    for (const std::string& name : {colour, std::string(kDeviceDefaultColor)}) {
        if (const auto found = fields_.deviceImages.find(name); found != fields_.deviceImages.end()) {
            return found->second;
        }
    }
    if (fields_.deviceImages.empty()) {
        return std::nullopt;
    }
    return fields_.deviceImages.begin()->second;
}

bool KEDeviceInfoEqual(const KEDeviceInfoRef& a, const KEDeviceInfoRef& b) {
    return a != nullptr && a->isEqualToDeviceInfo(b.get());
}

KEDeviceInfoRef KEWorkingDevice(const KEDeviceInfoRef& base, KESize viewerSize) {
    return base && base->viewerWindowNative() ? base->withResizedViewer(viewerSize) : base;
}
