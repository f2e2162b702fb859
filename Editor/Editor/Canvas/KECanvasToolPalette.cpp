#include "Canvas/KECanvasToolPalette.h"

#include "SharedViews/KEColors.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

// The tool's picture in a 32-point square: filled when active for the shapes and Select, the same
// outline either way for Text and Hit Area.
void paintToolGlyph(QPainter& painter, const KECanvasTool& tool, const QRectF& cell, bool selected,
                    const QColor& colour) {
    const QRectF box = cell.adjusted(10.0, 10.0, -10.0, -10.0);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(selected ? QBrush(colour) : Qt::NoBrush);
    const std::string& shortcut = tool.shortcut();
    if (shortcut == "r") {
        painter.drawRect(box);
    } else if (shortcut == "u") {
        painter.drawRoundedRect(box, 3.0, 3.0);
    } else if (shortcut == "o") {
        painter.drawEllipse(box);
    } else if (shortcut == "t") {
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(cell, Qt::AlignCenter, QStringLiteral("T"));
    } else if (shortcut == "h") {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 1.5, Qt::DashLine));
        painter.drawRect(box);
    } else {
        // Select: an arrow.
        QPainterPath arrow;
        const QPointF tip(box.left() + 2.0, box.top() - 1.0);
        arrow.moveTo(tip);
        arrow.lineTo(tip + QPointF(0.0, 13.0));
        arrow.lineTo(tip + QPointF(3.5, 9.5));
        arrow.lineTo(tip + QPointF(6.5, 15.0));
        arrow.lineTo(tip + QPointF(8.5, 14.0));
        arrow.lineTo(tip + QPointF(5.5, 8.5));
        arrow.lineTo(tip + QPointF(10.0, 8.5));
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
}

} // namespace

KECanvasToolPalette::KECanvasToolPalette(QWidget* parent) : QWidget(parent) {
    tools_.push_back(KECanvasTool::selectTool());
    for (const KECanvasToolRef& tool : KECanvasTool::allTools()) {
        tools_.push_back(tool);
    }
    setFixedWidth(kItemSide);
    setMinimumHeight(kItemSide * static_cast<int>(tools_.size()));
    setMouseTracking(true);
}

QString KECanvasToolPalette::toolTipForTool(const KECanvasTool& tool) {
    return QStringLiteral("(%1) %2").arg(QString::fromStdString(tool.shortcut()),
                                         QString::fromStdString(tool.localizedName()));
}

QSize KECanvasToolPalette::sizeHint() const { return {kItemSide, kItemSide * static_cast<int>(tools_.size())}; }

void KECanvasToolPalette::setSelectedTool(const KECanvasToolRef& tool) {
    int index = 0; // Select, when no tool of the palette is the one given
    for (std::size_t i = 1; i < tools_.size(); ++i) {
        if (tools_[i] == tool) {
            index = static_cast<int>(i);
        }
    }
    if (index != selectedIndex_) {
        selectedIndex_ = index;
        update();
    }
}

int KECanvasToolPalette::indexAt(QPointF point) const {
    if (point.x() < 0.0 || point.x() >= width() || point.y() < 0.0) {
        return -1;
    }
    const int index = static_cast<int>(point.y() / kItemSide);
    return index < static_cast<int>(tools_.size()) ? index : -1;
}

bool KECanvasToolPalette::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0) {
            QToolTip::showText(help->globalPos(), toolTipForTool(*tools_[static_cast<std::size_t>(index)]), this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void KECanvasToolPalette::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), KEColors::oveCanvasToolPaletteBackgroundColor().qColor());
    const QColor item = KEColors::oveCanvasToolPaletteColor().qColor();
    const QColor selectedItem = KEColors::oveCanvasToolPaletteSelectedColor().qColor();
    // A guide line across the canvas repaints a row or two: each picture stays inside its square, so the
    // others would draw nothing.
    const QRegion& dirty = event->region();
    for (std::size_t i = 0; i < tools_.size(); ++i) {
        const QRect cell(0, static_cast<int>(i) * kItemSide, kItemSide, kItemSide);
        if (!dirty.intersects(cell)) {
            continue;
        }
        const bool selected = static_cast<int>(i) == selectedIndex_;
        paintToolGlyph(painter, *tools_[i], QRectF(cell), selected, selected ? selectedItem : item);
    }
}

void KECanvasToolPalette::mousePressEvent(QMouseEvent* event) {
    const int index = indexAt(event->position());
    if (event->button() != Qt::LeftButton || index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (switchHandler_) {
        const KECanvasToolRef& tool = tools_[static_cast<std::size_t>(index)];
        // Select has no recognizer: it asks for no tool.
        switchHandler_(tool->recognizer() == KECanvasToolRecognizerKind::None ? nullptr : tool);
    }
}
