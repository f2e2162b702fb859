#include "Systems/KESystemMakerExportLogMessage.h"

#include "Quiltwork/qt_values.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <optional>

using namespace kelvo::quiltwork;

namespace {

// A 20 point status mark: a dot of 12 points, filled or (for the completed build) a ring, drawn at scale 2.
QWImageRef statusImage(QColor colour, bool ring) {
    constexpr int kScale = 2;
    QImage image(20 * kScale, 20 * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(kScale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(4, 4, 12, 12);
    if (ring) {
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    } else {
        painter.setPen(QPen(colour.darker(125), 1));
        painter.setBrush(colour);
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.end();
    return QWImageWithQImage(std::move(image));
}

} // namespace

KESystemMakerExportLogMessage::KESystemMakerExportLogMessage(Passkey, std::string message, std::uint64_t logLevel)
    : message_(std::move(message)), logLevel_(logLevel) {}

KESystemMakerExportLogMessageRef KESystemMakerExportLogMessage::newWithMessage(std::string message,
                                                                               std::uint64_t logLevel) {
    return std::make_shared<const KESystemMakerExportLogMessage>(Passkey{}, std::move(message), logLevel);
}

QWImageRef KESystemMakerExportLogMessage::iconForLogLevel() const {
    // Made once each and shared, like the platform's named images.
    static const QWImageRef available = statusImage(QColor(0x3b, 0xb5, 0x4a), false);
    static const QWImageRef partiallyAvailable = statusImage(QColor(0xf2, 0xc0, 0x1e), false);
    static const QWImageRef unavailable = statusImage(QColor(0xe0, 0x44, 0x3e), false);
    static const QWImageRef none = statusImage(QColor(0x9a, 0x9a, 0x9a), true);
    switch (logLevel_) {
    case KESystemExportLogLevelWarning:
        return partiallyAvailable;
    case KESystemExportLogLevelComplete:
        return none;
    case KESystemExportLogLevelError:
        return unavailable;
    case KESystemExportLogLevelSucceeded:
        return available;
    default:
        return nullptr;
    }
}

KESystemMakerExportLog KESystemMakerExportLogMessage::messagesByAddingMessage(const KESystemMakerExportLog& log,
                                                                              KESystemMakerExportLogMessageRef message) {
    KESystemMakerExportLog result = log;
    if (!message) {
        return result;
    }
    const bool replacesStepInProgress = message->logLevel() != KESystemExportLogLevelInProgress && !result.empty() &&
                                        result.back() && result.back()->logLevel() == KESystemExportLogLevelInProgress;
    if (replacesStepInProgress) {
        result.back() = std::move(message);
    } else {
        result.push_back(std::move(message));
    }
    return result;
}
