#include "Letterset/font_files.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

namespace kelvo::letterset {

bool KTUseOnlyFontFiles(const std::vector<std::string>& files) {
    if (files.empty()) {
        return false;
    }
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) {
        return false;
    }
    for (const std::string& file : files) {
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()))) {
            FcConfigDestroy(config);
            return false;
        }
    }
    // The current configuration takes its own reference.
    const bool installed = FcConfigSetCurrent(config) == FcTrue;
    FcConfigDestroy(config);
    if (installed) {
        // This thread's font map caches the fonts it found so far; the next one starts from the new set.
        pango_cairo_font_map_set_default(nullptr);
    }
    return installed;
}

} // namespace kelvo::letterset
