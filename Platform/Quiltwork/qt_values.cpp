#include "Quiltwork/qt_values.h"

#include "Letterset/font_names.h"

#include <QGuiApplication>
#include <QWidget>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace kelvo::quiltwork {

namespace {

// Font names resolve through the font configuration, which is slow; screens name few fonts.
const letterset::KTFontFace& resolvedFace(const std::optional<std::string>& name) {
    thread_local std::map<std::optional<std::string>, letterset::KTFontFace> faces;
    auto found = faces.find(name);
    if (found == faces.end()) {
        found = faces.emplace(name, letterset::KTResolveFontName(name)).first;
    }
    return found->second;
}

double logicalDotsPerInch() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double dpi = screen->logicalDotsPerInchY();
        if (dpi > 0.0) {
            return dpi;
        }
    }
    return 96.0;
}

} // namespace

QColor QWQtColor(const QWColor& color) {
    const auto unit = [](double value) { return value >= 0.0 ? (value <= 1.0 ? value : 1.0) : 0.0; };
    return QColor::fromRgbF(static_cast<float>(unit(color.red)), static_cast<float>(unit(color.green)),
                            static_cast<float>(unit(color.blue)), static_cast<float>(unit(color.alpha)));
}

QFont QWQtFont(const QWFont& font) {
    const letterset::KTFontFace& face = resolvedFace(font.name);
    QFont result;
    result.setFamilies(QString::fromStdString(face.families).split(QLatin1Char(',')));
    const int weight = font.weight.value_or(face.weight);
    result.setWeight(static_cast<QFont::Weight>(weight < 100 ? 100 : (weight > 900 ? 900 : weight)));
    result.setItalic(face.slant == letterset::KTFontSlant::Italic);
    result.setStretch(face.stretch);
    const double points = font.pointSize > 0.0 && font.pointSize < 2048.0 ? font.pointSize : kQWSystemFontSize;
    result.setPointSizeF(points * 72.0 / logicalDotsPerInch());
    return result;
}

QSize QWQtSize(QWSize size) {
    const auto dimension = [](double value) {
        return value > 0 ? static_cast<int>(std::lround(std::min(value, static_cast<double>(QWIDGETSIZE_MAX)))) : 0;
    };
    return QSize(dimension(size.width), dimension(size.height));
}

Qt::Alignment QWQtAlignment(QWTextAlignment alignment) {
    switch (alignment) {
    case QWTextAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case QWTextAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case QWTextAlignment::Justified:
        return Qt::AlignJustify | Qt::AlignVCenter;
    case QWTextAlignment::Left:
    case QWTextAlignment::Natural:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

QWSize QWQtImage::size() const {
    const QSizeF size = image_.deviceIndependentSize();
    return {size.width(), size.height()};
}

QWImageRef QWImageWithQImage(QImage image) {
    return std::make_shared<const QWQtImage>(std::move(image));
}

QImage QWQImageOf(const QWImageRef& image) {
    const auto* qtImage = dynamic_cast<const QWQtImage*>(image.get());
    return qtImage != nullptr ? qtImage->image() : QImage();
}

} // namespace kelvo::quiltwork
