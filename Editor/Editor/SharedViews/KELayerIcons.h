// The icons of layers and patches: which icon a prototype shows in a place of display, and the icons
// themselves, loaded from the editor's own artwork (or a system's), scaled by the interface size
// multiplier, tinted for the place and cached under a key of name, place and multiplier. Main thread only.

#pragma once

#include "KEStyle.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class KEPatchModel;

// What a system knows of the prototypes it provides: their icons. Kept apart from Systems/KESystemLookup,
// the patch library's record of the installed systems, whose images are not Qt's.
class KESystemIconLookup {
  public:
    virtual ~KESystemIconLookup() = default;
    // The large or small icon of the system that provides `prototype` at a screen scale; null when no system
    // provides it or it has no image for that scale.
    virtual QImage systemIconForPrototype(const std::string& prototype, double scale, bool useLargePreview) const = 0;
};

class KELayerIcons final {
  public:
    // The cache key: the name, the place's name and the multiplier with six decimals
    // ("icon_textKEPreviewContextLayer-1.000000").
    static QString layerIconCacheName(const std::string& name, KEPreviewContext context);

    // The editor's own icon of that name (with its suffix); null for a name it does not have.
    static QImage ke_layerIconFromBundleWithName(const std::string& name);

    // The cached icon of the key of (name, place); on a miss the image `load` gives is scaled, tinted and
    // stored. A null image is returned as it is and not stored, so the next request tries again.
    static QImage ke_cachedLayerIconNamed(const std::string& name, KEPreviewContext context,
                                          const std::function<QImage()>& load);
    static QImage ke_cachedLayerIconNamed(const std::string& name, KEPreviewContext context);

    static QImage tintImage(const QImage& image, KEPreviewContext context);

    // The icon of a prototype: the system's own when one provides it, else the icon the tables, tags or
    // identifier prefix name, else the generic symbol icon. `platform` and `system` are the tags of the
    // patch's library information; `systemLookup` may be null.
    static QImage ke_imageForPrototype(const std::optional<std::string>& prototype,
                                       const std::optional<std::string>& platform,
                                       const std::optional<std::string>& system, const KESystemIconLookup* systemLookup,
                                       KEPreviewContext context);
    // The icon of a patch: ke_imageForPrototype with the platform and system its library information names.
    static QImage ke_imageForPatch(const KEPatchModel& patch, const KESystemIconLookup* systemLookup,
                                   KEPreviewContext context);
    // The name ke_imageForPrototype loads when no system provides the prototype (logging as it does).
    static std::string iconNameForPrototype(const std::optional<std::string>& prototype,
                                            const std::optional<std::string>& platform,
                                            const std::optional<std::string>& system, KEPreviewContext context);

    static QImage ke_blankLayerPreviewIconInContext(KEPreviewContext context);

    // Drops every cached icon (tests, and a change of appearance).
    static void clearLayerIconCache();
};
