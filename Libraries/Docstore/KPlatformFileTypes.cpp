#include "Docstore/KPlatformFileTypes.h"

const std::vector<std::string>& KPlatformFileTypes::imageTypes() {
    static const std::vector<std::string> types{"png", "jpg", "jpeg", "psd", "tiff", "tif"};
    return types;
}

const std::vector<std::string>& KPlatformFileTypes::videoTypes() {
    static const std::vector<std::string> types{"mp4", "mov"};
    return types;
}

const std::vector<std::string>& KPlatformFileTypes::audioTypes() {
    static const std::vector<std::string> types{"mp3", "aif", "aiff", "wav", "m4a"};
    return types;
}

const std::vector<std::string>& KPlatformFileTypes::modelTypes() {
    static const std::vector<std::string> types{"dae"};
    return types;
}

const std::vector<std::string>& KPlatformFileTypes::dataTypes() {
    static const std::vector<std::string> types{"json"};
    return types;
}

std::vector<std::string> KAllPlatforms() {
    return {"Android", "iOS", "OSX", "watchOS"};
}

std::string KNativePlatform() {
    return "OSX";
}
