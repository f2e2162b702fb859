#include "KELayerIcons.h"

#include "KEColors.h"
#include "KEImageUtilities.h"

#include "Model/KEPatchEditorData.h"
#include "Model/KEPatchModel.h"
#include "Outcome/KELog.h"

#include "Preferences/preferences.h"
#include "Preferences/size_multiplier.h"

#include "Base/unstructured.h"

#include <QCache>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <array>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

using IconNames = std::unordered_map<std::string, std::string>;

struct IconNameTables {
    IconNames layer;
    IconNames patch;
};

const IconNameTables& iconNameTables() {
    static std::once_flag once;
    static IconNameTables* tables = nullptr;
    std::call_once(once, [] {
        static const std::array<std::array<const char*, 3>, 19> rows = {{
            {"builtin.layer.fill", "icon_color", "icon_color"},
            {"builtin.layer.gradient", "icon_gradient", "icon_gradient"},
            {"builtin.layer.image", "icon_image", "icon_image"},
            {"fake_builtin.layer.emptyImage", "icon_image", "icon_image"},
            {"fake_builtin.layer.liveImage", "icon_image", "icon_image"},
            {"builtin.layer.video", "icon_video", "icon_video"},
            {"fake_builtin.layer.emptyVideo", "icon_video", "icon_image"},
            {"builtin.layer.layer", "icon_group", "icon_group"},
            {"builtin.layer.shape", "icon_shape", "icon_shape"},
            {"builtin.layer.rectangle", "icon_rectangle", "icon_rectangle"},
            {"lattix.layer.progressRing", "icon_progressring", "icon_progressring"},
            {"builtin.layer.text", "icon_text", "icon_text"},
            {"builtin.layer.roundRect", "icon_roundrect", "icon_roundrect"},
            {"builtin.layer.circle", "icon_circle", "icon_circle"},
            {"builtin.layer.ellipse", "icon_circle", "icon_circle"},
            {"builtin.layer.particle", "icon_particle", "icon_particle"},
            {"builtin.hitArea", "icon_hitarea", "icon_hitarea"},
            {"lattix.layer.viewfinder", "icon_viewfinder", "icon_viewfinder"},
            {"builtin.layer.sublayerPlaceholder", "icon_container", "icon_container"},
        }};
        tables = new IconNameTables;
        for (const auto& row : rows) {
            tables->layer.emplace(row[0], row[1]);
            tables->patch.emplace(row[0], row[2]);
        }
    });
    return *tables;
}

struct ContextRules {
    const IconNames* names;
    std::string suffix;
    bool largeSystemIcon;
};

ContextRules rulesFor(KEPreviewContext context) {
    const IconNameTables& tables = iconNameTables();
    const bool large = kelvo::preferences::KEPreferences::useLargeLayerPreviews();
    switch (context) {
    case KEPreviewContextPatch: return {&tables.patch, "_20", true};
    case KEPreviewContextInsertLayer: return {&tables.layer, "_large", true};
    case KEPreviewContextMenuItem: return {&tables.patch, "", false};
    case KEPreviewContextLayer:
    case KEPreviewContextSelectedLayer: break;
    }
    return {&tables.layer, large ? "_large" : "", large};
}

const char* contextName(KEPreviewContext context) {
    switch (context) {
    case KEPreviewContextLayer: return "KEPreviewContextLayer";
    case KEPreviewContextPatch: return "KEPreviewContextPatch";
    case KEPreviewContextInsertLayer: return "KEPreviewContextInsertLayer";
    case KEPreviewContextSelectedLayer: return "KEPreviewContextSelectedLayer";
    case KEPreviewContextMenuItem: return "KEPreviewContextMenuItem";
    }
    return "";
}

const KEThemeColor& tintColor(KEPreviewContext context) {
    switch (context) {
    case KEPreviewContextPatch: return KEColors::ovePatchIconPreviewTintColor();
    case KEPreviewContextInsertLayer: return KEColors::oveInsertLayerIconPreviewTintColor();
    case KEPreviewContextSelectedLayer: return KEColors::oveSidebarSelectionIconColor();
    case KEPreviewContextMenuItem: return KEColors::oveMenuIconTintColor();
    case KEPreviewContextLayer: break;
    }
    return KEColors::oveSidebarIconPreviewTintColor();
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Icons evicted past this many (small images, so a count is the measure).
constexpr int kIconCacheCapacity = 512;

QCache<QString, QImage>& layerIconCache() {
    static QCache<QString, QImage>* cache = new QCache<QString, QImage>(kIconCacheCapacity);
    return *cache;
}

// ---- The editor's icon artwork: flat shapes on a 16-unit grid, drawn at the size a suffix names.

constexpr double kPixelRatio = 2;

void drawArtwork(QPainter& painter, std::string_view base) {
    const QColor ink(0, 0, 0);
    QPen line(ink, 1.5);
    line.setJoinStyle(Qt::RoundJoin);
    line.setCapStyle(Qt::RoundCap);
    QPen dashed = line;
    dashed.setDashPattern({2, 1.5});
    painter.setBrush(Qt::NoBrush);
    painter.setPen(line);
    const QRectF frame(2.5, 3.5, 11, 9);
    if (base == "icon_color") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
    } else if (base == "icon_gradient") {
        QLinearGradient gradient(0, 2, 0, 14);
        gradient.setColorAt(0, QColor(0, 0, 0, 255));
        gradient.setColorAt(1, QColor(0, 0, 0, 50));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
    } else if (base == "icon_image") {
        painter.drawRoundedRect(frame, 1.5, 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(3.5, 11.5), QPointF(7, 7.5), QPointF(9.5, 10), QPointF(11, 8.5),
                                       QPointF(12.5, 11.5)}));
        painter.drawEllipse(QPointF(10.5, 6), 1.2, 1.2);
    } else if (base == "icon_video") {
        painter.drawRoundedRect(frame, 1.5, 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(6.5, 5.5), QPointF(10.5, 8), QPointF(6.5, 10.5)}));
    } else if (base == "icon_group") {
        painter.drawRoundedRect(QRectF(2.5, 2.5, 8, 8), 1.5, 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(5.5, 5.5, 8, 8), 1.5, 1.5);
    } else if (base == "icon_shape") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 13), QPointF(2, 13)}));
    } else if (base == "icon_rectangle") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRect(QRectF(2, 4, 12, 8));
    } else if (base == "icon_roundrect") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(2, 4, 12, 8), 3, 3);
    } else if (base == "icon_circle") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(2, 2, 12, 12));
    } else if (base == "icon_progressring") {
        painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(3, 3, 10, 10), 90 * 16, -270 * 16);
    } else if (base == "icon_text") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRect(QRectF(3, 2.5, 10, 2.5));
        painter.drawRect(QRectF(6.75, 2.5, 2.5, 11));
    } else if (base == "icon_particle") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const std::array<std::array<double, 3>, 5> dots = {
            {{4, 4, 1.5}, {11, 3.5, 1.2}, {8, 8, 2}, {3.5, 12, 1.2}, {12, 12, 1.6}}};
        for (const auto& dot : dots) {
            painter.drawEllipse(QPointF(dot[0], dot[1]), dot[2], dot[2]);
        }
    } else if (base == "icon_hitarea") {
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(8, 8), 2.5, 2.5);
    } else if (base == "icon_viewfinder") {
        QPainterPath corners;
        for (const auto& corner : std::array<std::array<double, 4>, 4>{
                 {{2.5, 2.5, 1, 1}, {13.5, 2.5, -1, 1}, {2.5, 13.5, 1, -1}, {13.5, 13.5, -1, -1}}}) {
            corners.moveTo(corner[0], corner[1] + 3.5 * corner[3]);
            corners.lineTo(corner[0], corner[1]);
            corners.lineTo(corner[0] + 3.5 * corner[2], corner[1]);
        }
        painter.drawPath(corners);
        painter.drawEllipse(QPointF(8, 8), 1.5, 1.5);
    } else if (base == "icon_container") {
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
    } else if (base == "icon_motif") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
    } else if (base == "icon_android") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawChord(QRectF(2, 4, 12, 12), 0, 180 * 16);
        painter.setBrush(Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.drawEllipse(QPointF(5.5, 7.5), 0.9, 0.9);
        painter.drawEllipse(QPointF(10.5, 7.5), 0.9, 0.9);
    } else if (base == "icon_ios") {
        painter.drawRoundedRect(QRectF(4.5, 1.5, 7, 13), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(8, 12.25), 0.9, 0.9);
    } else if (base == "icon_symbol") {
        painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(5.5, 5.5, 5, 5), 1, 1);
    } else if (base == "icon_symbol_construct") {
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        painter.setPen(line);
        painter.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
        painter.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    } else if (base == "Blank") {
        painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
        painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    }
}

bool knownArtwork(std::string_view base) {
    static const std::array<std::string_view, 21> names = {
        "icon_color",    "icon_gradient",  "icon_image",      "icon_video",   "icon_group",        "icon_shape",
        "icon_rectangle", "icon_progressring", "icon_text",   "icon_roundrect", "icon_circle",     "icon_particle",
        "icon_hitarea",  "icon_viewfinder", "icon_container", "icon_motif",   "icon_android",      "icon_ios",
        "icon_symbol",   "icon_symbol_construct", "Blank"};
    for (std::string_view name : names) {
        if (name == base) {
            return true;
        }
    }
    return false;
}

QImage renderArtwork(std::string_view base, double side) {
    QImage image(int(side * kPixelRatio), int(side * kPixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    drawArtwork(painter, base);
    return image;
}

} // namespace

QString KELayerIcons::layerIconCacheName(const std::string& name, KEPreviewContext context) {
    char multiplier[64];
    std::snprintf(multiplier, sizeof multiplier, "-%f", kelvo::preferences::KESizeMultiplier());
    // %f honours the C locale's decimal point, which this process never changes.
    return QString::fromStdString(name) + QString::fromLatin1(contextName(context)) + QString::fromLatin1(multiplier);
}

QImage KELayerIcons::ke_layerIconFromBundleWithName(const std::string& name) {
    // Every base name comes plain (16 points), "_large" (40) and "_20" (20); "Blank" only plain.
    struct Suffix {
        std::string_view text;
        double side;
    };
    for (const Suffix suffix : {Suffix{"_large", 40}, Suffix{"_20", 20}}) {
        const std::string_view view(name);
        if (view.size() > suffix.text.size() && view.substr(view.size() - suffix.text.size()) == suffix.text) {
            const std::string_view base = view.substr(0, view.size() - suffix.text.size());
            if (base != "Blank" && knownArtwork(base)) {
                return renderArtwork(base, suffix.side);
            }
            return {};
        }
    }
    return knownArtwork(name) ? renderArtwork(name, 16) : QImage();
}

QImage KELayerIcons::ke_cachedLayerIconNamed(const std::string& name, KEPreviewContext context,
                                             const std::function<QImage()>& load) {
    const QString key = layerIconCacheName(name, context);
    if (const QImage* cached = layerIconCache().object(key)) {
        return *cached;
    }
    const QImage loaded = load ? load() : QImage();
    if (loaded.isNull()) {
        return loaded;
    }
    const QImage icon = tintImage(KEImageScaledForSizeMultiplier(loaded), context);
    layerIconCache().insert(key, new QImage(icon));
    return icon;
}

QImage KELayerIcons::ke_cachedLayerIconNamed(const std::string& name, KEPreviewContext context) {
    return ke_cachedLayerIconNamed(name, context, [&name] { return ke_layerIconFromBundleWithName(name); });
}

QImage KELayerIcons::tintImage(const QImage& image, KEPreviewContext context) {
    return KEImageTintWithColor(image, tintColor(context).qColor());
}

std::string KELayerIcons::iconNameForPrototype(const std::optional<std::string>& prototype,
                                               const std::optional<std::string>& platform,
                                               const std::optional<std::string>& system,
                                               KEPreviewContext context) {
    const ContextRules rules = rulesFor(context);
    if (prototype) {
        if (auto found = rules.names->find(*prototype); found != rules.names->end()) {
            return found->second + rules.suffix;
        }
    }
    if (system) {
        if (*system == "Motif") {
            return "icon_motif" + rules.suffix;
        }
        if (*system == "Material") {
            return "icon_android" + rules.suffix;
        }
    }
    if (platform) {
        if (*platform == "Android") {
            return "icon_android" + rules.suffix;
        }
        if (*platform == "iOS") {
            return "icon_ios" + rules.suffix;
        }
    }
    if (prototype) {
        if (startsWith(*prototype, "ov.motif.")) {
            KELog("Need to add Motif system tag to: " + *prototype);
            return "icon_motif" + rules.suffix;
        }
        if (startsWith(*prototype, "ios.")) {
            KELog("Need to add iOS platform tag to: " + *prototype);
            return "icon_ios" + rules.suffix;
        }
        if (startsWith(*prototype, "material.")) {
            KELog("Need to add Android platform tag to: " + *prototype);
            return "icon_android" + rules.suffix;
        }
    }
    const bool hasPrototype = prototype && !prototype->empty();
    return (hasPrototype ? "icon_symbol" : "icon_symbol_construct") + rules.suffix;
}

QImage KELayerIcons::ke_imageForPrototype(const std::optional<std::string>& prototype,
                                          const std::optional<std::string>& platform,
                                          const std::optional<std::string>& system,
                                          const KESystemIconLookup* systemLookup, KEPreviewContext context) {
    const ContextRules rules = rulesFor(context);
    if (systemLookup != nullptr && prototype) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double scale = screen != nullptr ? screen->devicePixelRatio() : 1.0;
        QImage systemIcon = systemLookup->systemIconForPrototype(*prototype, scale, rules.largeSystemIcon);
        if (!systemIcon.isNull()) {
            return ke_cachedLayerIconNamed(*prototype + rules.suffix, context,
                                           [&systemIcon] { return systemIcon; });
        }
    }
    return ke_cachedLayerIconNamed(iconNameForPrototype(prototype, platform, system, context), context);
}

QImage KELayerIcons::ke_blankLayerPreviewIconInContext(KEPreviewContext context) {
    return ke_cachedLayerIconNamed("Blank", context);
}

void KELayerIcons::clearLayerIconCache() { layerIconCache().clear(); }

namespace {

// The string the patch's library information holds under `key`, or none.
std::optional<std::string> libraryTag(const KEPatchModel& patch, const std::string& key) {
    const KEPatchEditorDataRef& editorData = patch.editorData();
    const auto* map = editorData && editorData->libraryInfo() ? editorData->libraryInfo()->mapPtr() : nullptr;
    if (map == nullptr) {
        return std::nullopt;
    }
    const auto found = map->find(key);
    const std::string* text = found != map->end() ? found->second.stringPtr() : nullptr;
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

QImage KELayerIcons::ke_imageForPatch(const KEPatchModel& patch, const KESystemIconLookup* systemLookup,
                                      KEPreviewContext context) {
    return ke_imageForPrototype(patch.prototype(), libraryTag(patch, "platform"), libraryTag(patch, "system"),
                                systemLookup, context);
}
