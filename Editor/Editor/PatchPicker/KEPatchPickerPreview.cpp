#include "PatchPicker/KEPatchPickerPreview.h"

#include "Model/KEPortModel.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KEStyle.h"

#include "Quiltwork/qt_values.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kPadding = 8;
constexpr int kDot = 6;
constexpr int kColumnGap = 16;
// Translucent: the graph under the preview stays readable.
constexpr double kOpacity = 0.75;

KEPortList visiblePorts(const KEPortList& ports) {
    KEPortList visible;
    std::copy_if(ports.begin(), ports.end(), std::back_inserter(visible),
                 [](const KEPortModelRef& port) { return !port->isHidden(); });
    return visible;
}

QFont titleFont() {
    return kelvo::quiltwork::QWQtFont(KEFonts::oveNodeTitleFont());
}

QFont portFont() {
    return kelvo::quiltwork::QWQtFont(KEFonts::ovePatchPortFont());
}

} // namespace

KEPatchPickerPreview::KEPatchPickerPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("patch-picker-preview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

QSize KEPatchPickerPreview::sizeForPatch(const KEPatchModel& patch, const QFont& title, const QFont& port) {
    const QFontMetrics titleMetrics(title);
    const QFontMetrics portMetrics(port);
    const KEPortList inputs = visiblePorts(patch.inputs());
    const KEPortList outputs = visiblePorts(patch.outputs());
    int width = titleMetrics.horizontalAdvance(QString::fromStdString(patch.name())) + 2 * kPadding;
    const std::size_t rows = std::max(inputs.size(), outputs.size());
    for (std::size_t row = 0; row < rows; ++row) {
        const int left = row < inputs.size()
                             ? portMetrics.horizontalAdvance(QString::fromStdString(inputs[row]->name()))
                             : 0;
        const int right = row < outputs.size()
                              ? portMetrics.horizontalAdvance(QString::fromStdString(outputs[row]->name()))
                              : 0;
        width = std::max(width, left + right + kColumnGap + 2 * (kPadding + kDot));
    }
    const int height = titleMetrics.height() + kPadding + static_cast<int>(rows) * (portMetrics.height() + 2) +
                       (rows > 0 ? kPadding : 0);
    return {width, height};
}

void KEPatchPickerPreview::showPatch(const KEPatchModelRef& patch, QPoint origin) {
    patch_ = patch;
    if (!patch_) {
        hide();
        return;
    }
    setGeometry(QRect(origin, sizeForPatch(*patch_, titleFont(), portFont())));
    raise();
    show();
    update();
}

void KEPatchPickerPreview::paintEvent(QPaintEvent*) {
    if (!patch_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(kOpacity);
    const KEPatchColors colors = patchColors(KEPatchColorDefault, true);
    const QFont title = titleFont();
    const QFont port = portFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics portMetrics(port);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = KEStyle::patchCornerRadius();

    QPainterPath body;
    body.addRoundedRect(frame, radius, radius);
    painter.fillPath(body, colors.background->qColor());
    const int titleHeight = titleMetrics.height() + kPadding;
    painter.save();
    painter.setClipRect(QRectF(frame.left(), frame.top(), frame.width(), titleHeight));
    painter.fillPath(body, colors.title->qColor());
    painter.restore();
    painter.setPen(QPen(KEColors::oveAccentColor().qColor(), 1.0, Qt::DashLine));
    painter.drawPath(body);

    painter.setPen(KEColors::oveForeground().qColor());
    painter.setFont(title);
    painter.drawText(QRect(kPadding, 0, width() - 2 * kPadding, titleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(patch_->name()));

    painter.setFont(port);
    const KEPortList inputs = visiblePorts(patch_->inputs());
    const KEPortList outputs = visiblePorts(patch_->outputs());
    const int rowHeight = portMetrics.height() + 2;
    const auto drawColumn = [&](const KEPortList& ports, bool isInput) {
        for (std::size_t row = 0; row < ports.size(); ++row) {
            const int top = titleHeight + kPadding / 2 + static_cast<int>(row) * rowHeight;
            const int dotX = isInput ? kPadding / 2 : width() - kPadding / 2 - kDot;
            painter.setBrush(KEColors::oveForegroundDimmed().qColor());
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(dotX, top + (rowHeight - kDot) / 2.0, kDot, kDot));
            painter.setPen(KEColors::oveForeground().qColor());
            const QRect text(kPadding + kDot, top, width() - 2 * (kPadding + kDot), rowHeight);
            painter.drawText(text, Qt::AlignVCenter | (isInput ? Qt::AlignLeft : Qt::AlignRight),
                             QString::fromStdString(ports[row]->name()));
        }
    };
    drawColumn(inputs, true);
    drawColumn(outputs, false);
}
