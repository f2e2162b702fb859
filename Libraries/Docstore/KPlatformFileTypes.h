// KPlatformFileTypes: the file extensions accepted as resources of each kind, for every place that filters
// files by kind (drop targets, open panels, image wells, folder import). Extensions are lower case and
// without the dot; how a file name is compared with them is the caller's choice. Each list is built once
// and the same object is returned afterwards, from any thread.
//
// KAllPlatforms and KNativePlatform name the platforms a composition can target and the one the engine's
// text measurement reports.

#pragma once

#include <string>
#include <vector>

class KPlatformFileTypes {
  public:
    KPlatformFileTypes() = delete;

    static const std::vector<std::string>& imageTypes();
    static const std::vector<std::string>& videoTypes();
    static const std::vector<std::string>& audioTypes();
    static const std::vector<std::string>& modelTypes();
    static const std::vector<std::string>& dataTypes();
};

// A new list at each call: "Android", "iOS", "OSX", "watchOS".
std::vector<std::string> KAllPlatforms();

// "OSX".
std::string KNativePlatform();
