#include "EditorSurface/KEPlaceholderSurface.h"

#include "Model/KEPortModel.h"
#include "SharedViews/KEColors.h"

#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

namespace {

QString deviceDetail(const KEDeviceDescriptionRef& device) {
    if (!device) {
        return {};
    }
    const nlohmann::json description = device->serialized();
    const auto size = description.find("screenSize");
    const auto scale = description.find("screenScale");
    if (size == description.end() || !size->is_array() || size->size() != 2 || !(*size)[0].is_number() ||
        !(*size)[1].is_number()) {
        return QString::fromStdString(device->key());
    }
    QString text = QStringLiteral("%1 × %2").arg((*size)[0].get<double>()).arg((*size)[1].get<double>());
    if (scale != description.end() && scale->is_number()) {
        text += QStringLiteral(" @%1x").arg(scale->get<double>());
    }
    return text;
}

constexpr double kMargin = 24;

QRectF toQRect(const KERect& rect) {
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

} // namespace

// ======== Titled stand-in

KEPlaceholderSurface::KEPlaceholderSurface(KEEditorSurfaceContext context, QString title, QWidget* parent)
    : KEEditorSurfaceViewController(std::move(context), parent), title_(std::move(title)) {
    setAutoFillBackground(false);
}

void KEPlaceholderSurface::setDetail(QString detail) {
    if (detail != detail_) {
        detail_ = std::move(detail);
        update();
    }
}

void KEPlaceholderSurface::deviceWillChange(const KEDeviceDescriptionRef& device) {
    if (title_ == QLatin1String("Viewer")) {
        setDetail(deviceDetail(device));
    }
}

void KEPlaceholderSurface::currentLayerPatchWillChange(const KEPatchModelRef& patch) {
    if (title_ == QLatin1String("Layers") && patch) {
        const std::size_t layers = std::count_if(patch->subpatches().begin(), patch->subpatches().end(),
                                                 [](const KEPatchModelRef& subpatch) { return subpatch->isLayer(); });
        setDetail(QStringLiteral("%1 layers").arg(layers));
    }
}

void KEPlaceholderSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KEColors::oveSolidBackground().qColor());
    painter.setPen(KEColors::oveForegroundDimmed().qColor());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPointSizeF(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(KEColors::oveForeground().qColor());
    const QRect titleRect = rect().adjusted(8, 0, -8, -rect().height() / 2);
    painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignBottom, title_);
    font.setBold(false);
    font.setPointSizeF(11);
    painter.setFont(font);
    painter.setPen(KEColors::oveForegroundDimmed().qColor());
    painter.drawText(rect().adjusted(8, rect().height() / 2 + 4, -8, 0),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, detail_);
}

// ======== The graph's stand-in

KEPlaceholderGraphSurface::KEPlaceholderGraphSurface(KEEditorSurfaceContext context, QWidget* parent)
    : KEPlaceholderSurface(std::move(context), QStringLiteral("Patch Graph"), parent) {
    coordinator_.setPatchSizer([this](const KEPatchModel&) {
        const KESize grid = coordinator_.graphGrid();
        return KESize{kNodeWidthCells * grid.width, kNodeHeightCells * grid.height};
    });
}

void KEPlaceholderGraphSurface::currentPatchWillChange(const KEPatchModelRef& patch) {
    std::vector<KEPatchNodeFrame> nodes;
    if (patch) {
        const KESize grid = coordinator_.graphGrid();
        // The top left node stands a little inside the pane.
        std::optional<KEPoint> least;
        for (const KEPatchModelRef& subpatch : patch->subpatches()) {
            if (!subpatch->isLayer()) {
                const KEPoint at = subpatch->position();
                least = least ? KEPoint{std::min(least->x, at.x), std::min(least->y, at.y)} : at;
            }
        }
        KEGraphGeometry geometry = coordinator_.geometry();
        geometry.contentOrigin = least ? KEPoint{least->x * grid.width - kMargin, least->y * grid.height - kMargin}
                                       : KEPoint{};
        coordinator_.setGeometry(geometry);
        for (const KEPatchModelRef& subpatch : patch->subpatches()) {
            if (subpatch->isLayer()) {
                continue;
            }
            const KEPoint origin = coordinator_.convertFromContentPoint(subpatch->position());
            nodes.push_back(KEPatchNodeFrame{subpatch->identifier(), subpatch->isComment(),
                                             KERect{origin, {kNodeWidthCells * grid.width, kNodeHeightCells * grid.height}}});
        }
        setDetail(QStringLiteral("%1: %2 patches").arg(QString::fromStdString(patch->name())).arg(patch->subpatches().size()));
    }
    coordinator_.setCurrentLayout(std::make_shared<KEPatchNodeFrames>(std::move(nodes)));
    update();
}

void KEPlaceholderGraphSurface::focusWillChange(const KEEditorFocusRef&) {
    update();
}

void KEPlaceholderGraphSurface::propsWillChange(const KEGraphPropsRef&) {
    update();
}

void KEPlaceholderGraphSurface::showStatusMessage(const std::string& message) {
    statusMessage_ = message;
    update();
}

void KEPlaceholderGraphSurface::hideStatusMessage() {
    statusMessage_.clear();
    update();
}

KEPoint KEPlaceholderGraphSurface::centerInsertionPoint() const {
    return coordinator_.geometry().centerInsertionPoint(KERect{{0, 0}, {double(width()), double(height())}});
}

std::optional<KEPoint> KEPlaceholderGraphSurface::dotCentre(std::uint64_t port, bool isInput) const {
    const KEPatchModelRef& patch = currentPatch();
    std::optional<KEPoint> centre;
    if (patch) {
        patch->findPortIdentifier(port, [&](const KEPortModelRef&, const KEPatchModelRef& holder, bool, std::size_t) {
            const KESize grid = coordinator_.graphGrid();
            const KEPoint origin = coordinator_.convertFromContentPoint(holder->position());
            centre = KEPoint{origin.x + (isInput ? 0.0 : kNodeWidthCells * grid.width),
                             origin.y + kNodeHeightCells * grid.height / 2};
        });
    }
    return centre;
}

KEPoint KEPlaceholderGraphSurface::insertionPointForOutputPort(std::uint64_t port) const {
    const auto centre = dotCentre(port, false);
    return centre ? coordinator_.geometry().insertionPointForOutputPort(*centre) : centerInsertionPoint();
}

KEPoint KEPlaceholderGraphSurface::insertionPointForInputPort(std::uint64_t port) const {
    const auto centre = dotCentre(port, true);
    return centre ? coordinator_.geometry().insertionPointForInputPort(*centre) : centerInsertionPoint();
}

void KEPlaceholderGraphSurface::paintEvent(QPaintEvent* event) {
    const KEPatchModelRef& patch = currentPatch();
    const auto* frames = dynamic_cast<const KEPatchNodeFrames*>(coordinator_.currentLayout().get());
    if (!patch || !frames || frames->nodes().empty()) {
        KEPlaceholderSurface::paintEvent(event);
    } else {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), KEColors::oveSolidBackground().qColor());
        QFont font = painter.font();
        font.setPointSizeF(11);
        painter.setFont(font);
        const KEEditorFocusRef& focus = this->focus();
        for (const KEPatchNodeFrame& node : frames->nodes()) {
            const KEPatchModelRef subpatch = patch->findPatchWithIdentifier(node.patch);
            const QRectF box = toQRect(node.frame).adjusted(1, 1, -1, -1);
            const bool selected = focus && focus->containsPatch(node.patch);
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            painter.fillPath(path, KEColors::oveForegroundDimmed().qColor().darker(selected ? 120 : 250));
            painter.setPen(QPen(selected ? KEColors::oveForeground().qColor() : KEColors::oveForegroundDimmed().qColor(),
                                selected ? 2 : 1));
            painter.drawPath(path);
            painter.setPen(KEColors::oveForeground().qColor());
            const QString name = subpatch ? QString::fromStdString(subpatch->name()) : QString();
            const QString badge = subpatch && !subpatch->subpatches().empty() ? QStringLiteral("  ▸") : QString();
            painter.drawText(box.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                             name + badge);
        }
        painter.setPen(KEColors::oveForegroundDimmed().qColor());
        painter.drawText(rect().adjusted(8, 0, -8, -6), Qt::AlignLeft | Qt::AlignBottom, detail());
    }
    if (!statusMessage_.empty()) {
        QPainter painter(this);
        QFont font = painter.font();
        font.setPointSizeF(11);
        painter.setFont(font);
        const QString message = QString::fromStdString(statusMessage_);
        const QRect pill(0, height() - 40, width(), 28);
        painter.setPen(KEColors::oveForeground().qColor());
        painter.drawText(pill, Qt::AlignCenter, message);
    }
}
