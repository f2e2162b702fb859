// KEDeviceInfo: the immutable description of a device a prototype is previewed on (a phone, a tablet, a
// desktop window...), read from a device bundle: a folder "<name>.lattixdevice" holding "info.json" and
// the device's images.
//
// A bundle is outside input. Its "info.json" must hold "key", "displayName", "screenSize" and
// "screenScale"; every other member may be missing and then takes its default. A member of the wrong kind,
// a missing required one, or a screen of no size is refused with one logged line naming the member, and no
// description is made (nothing is half-read). Image locations are relative paths inside the bundle or
// "x-shared-image/<file>" names of the shared device image folder; one that is not a text, or that would
// leave its folder, gives no image (and a logged line), as a missing image file does.
//
// Descriptions are also made in code: plain generic devices and copies of another screen size. Equality
// goes by key alone. Any thread.

#pragma once

#include "EngineBridge/KEDeviceDescription.h"
#include "Model/KEGeometry.h"
#include "Outcome/KEError.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KEDeviceInfo;
using KEDeviceInfoRef = std::shared_ptr<const KEDeviceInfo>;

// The frame colour preferred when the chosen one has no image.
inline constexpr const char* kDeviceDefaultColor = "White";
// The extension of device bundles.
inline constexpr const char* kKEDeviceBundleExtension = "lattixdevice";
// The largest "info.json" read.
inline constexpr std::uintmax_t kKEDeviceInfoMaxBytes = 1 << 20;

class KEDeviceInfo final : public KEDeviceDescription {
    struct Passkey {};

  public:
    struct Fields {
        std::string key;
        std::string displayName;
        KESize screenSize;
        double screenScale = 0.0;
        bool viewerWindowNative = false;
        bool mouseInput = false;
        KEEdgeInsets deviceInsets;
        KESize shadowOffset;
        std::map<std::string, std::filesystem::path> deviceImages; // colour name → image file
        double deviceImageScale = 1.0;
        KESize deviceImageOffset;
        KESize handsImageOffset;
        double handsImageScale = 0.0;
        bool handsOnTop = false;
        std::vector<std::filesystem::path> handsImages;
        std::string platform;
        std::string type;
    };

    KEDeviceInfo(Passkey, Fields fields) : fields_(std::move(fields)) {}

    // The bundle at `bundle`, or the error of the first step that failed (logged with the member it names).
    static KEResult<KEDeviceInfoRef> readBundle(const std::filesystem::path& bundle);
    // A description from the "info.json" form; images resolve against `bundle` and `sharedImages` (either
    // may be empty: relative locations then stay as they are, shared ones give nothing).
    static KEResult<KEDeviceInfoRef> fromSerializedRepresentation(const nlohmann::json& info,
                                                                  const std::filesystem::path& bundle,
                                                                  const std::filesystem::path& sharedImages);
    // {"key": "generic.device.<name>", "displayName": name, "screenSize", "screenScale", "platform":
    // "agnostic"}; every other field takes its default.
    static KEDeviceInfoRef genericDeviceWithName(const std::string& name, double scale, KESize screenSize);
    // The description itself when it is a KEDeviceInfo, else one read from its dictionary form (any kind of
    // description the engine bridge holds); none when that does not read.
    static KEDeviceInfoRef fromDescription(const KEDeviceDescriptionRef& description);

    // The file an image location names, or none (rules above).
    static std::optional<std::filesystem::path> interpretLocation(const nlohmann::json& value,
                                                                  const std::filesystem::path& bundle,
                                                                  const std::filesystem::path& sharedImages);
    // The shared device image folder of the installed program.
    static std::filesystem::path sharedImageBundleURL();

    // KEDeviceDescription
    std::string key() const override { return fields_.key; }
    // The sixteen members the engine reads, in order; hand images by file name, no frame images.
    nlohmann::json serialized() const override;

    // A copy with this screen size and no frame images; the same key.
    KEDeviceInfoRef withResizedViewer(KESize size) const;

    bool isEqualToDeviceInfo(const KEDeviceInfo* other) const;
    std::string description() const;

    const Fields& fields() const { return fields_; }
    const std::string& displayName() const { return fields_.displayName; }
    KESize screenSize() const { return fields_.screenSize; }
    double screenScale() const { return fields_.screenScale; }
    bool viewerWindowNative() const { return fields_.viewerWindowNative; }
    bool mouseInput() const { return fields_.mouseInput; }
    const KEEdgeInsets& deviceInsets() const { return fields_.deviceInsets; }
    KESize shadowOffset() const { return fields_.shadowOffset; }
    const std::map<std::string, std::filesystem::path>& deviceImages() const { return fields_.deviceImages; }
    double deviceImageScale() const { return fields_.deviceImageScale; }
    KESize deviceImageOffset() const { return fields_.deviceImageOffset; }
    KESize handsImageOffset() const { return fields_.handsImageOffset; }
    double handsImageScale() const { return fields_.handsImageScale; }
    bool handsOnTop() const { return fields_.handsOnTop; }
    const std::vector<std::filesystem::path>& handsImages() const { return fields_.handsImages; }
    const std::string& platform() const { return fields_.platform; }
    const std::string& type() const { return fields_.type; }

    // The frame image of `colour`, else of kDeviceDefaultColor, else the first; none without images.
    std::optional<std::filesystem::path> deviceImageForColor(const std::string& colour) const;

  private:
    Fields fields_;
};

// Equal keys (the same object is always equal; none never is).
bool KEDeviceInfoEqual(const KEDeviceInfoRef& a, const KEDeviceInfoRef& b);

// The device the editor and the viewer work with: the chosen device itself, or, for a device whose screen is
// the viewer window, a copy of the viewer's size.
KEDeviceInfoRef KEWorkingDevice(const KEDeviceInfoRef& base, KESize viewerSize);
