#include "Toolbin/bundle_images.h"

#include <QHash>

#include <mutex>

namespace kelvo::toolbin {

namespace {

QImage load(const QString& bundle, const QString& name) {
    const QString base = QStringLiteral(":/") + bundle + QLatin1Char('/') + name;
    QImage image(base + QStringLiteral("@2x.png"));
    if (!image.isNull()) {
        image.setDevicePixelRatio(2.0);
        return image;
    }
    return QImage(base + QStringLiteral(".png"));
}

} // namespace

QImage bundleImageNamed(const QString& bundle, const QString& name) {
    static std::mutex mutex;
    static QHash<QString, QImage>* const cache =
        new QHash<QString, QImage>; // never destroyed, like the resources
    const QString key = bundle + QLatin1Char('/') + name;
    {
        std::lock_guard lock(mutex);
        auto cached = cache->constFind(key);
        if (cached != cache->cend()) {
            return *cached;
        }
    }
    QImage image = load(bundle, name);
    std::lock_guard lock(mutex);
    cache->insert(key, image);
    return image;
}

} // namespace kelvo::toolbin
