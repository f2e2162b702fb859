#include "PerformanceTracker/KEPerformanceChartView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kRowHeight = 44;
constexpr int kTextHeight = 16;
constexpr int kMargin = 6;

QString milliseconds(double seconds) {
    return QString::number(seconds * 1000.0, 'f', 2) + QStringLiteral(" ms");
}

const std::array<QColor, KEPerformanceCategoryCount> kLineColors = {
    QColor(90, 160, 255), QColor(255, 170, 60), QColor(110, 210, 120),
    QColor(230, 90, 200), QColor(220, 220, 90),
};

} // namespace

KEPerformanceChartView::KEPerformanceChartView(const Series& series, QWidget* parent)
    : QWidget(parent), series_(series) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize KEPerformanceChartView::sizeHint() const {
    return QSize(320, kMargin + static_cast<int>(KEPerformanceCategoryCount) * kRowHeight);
}

void KEPerformanceChartView::pinToTopRightCornerOf(QWidget* surface) {
    if (parentWidget() != nullptr) {
        parentWidget()->removeEventFilter(this);
    }
    setParent(surface);
    resize(sizeHint());
    if (surface != nullptr) {
        surface->installEventFilter(this);
        moveToTopRightCorner();
        show();
    }
}

void KEPerformanceChartView::moveToTopRightCorner() {
    // A surface narrower than the chart keeps the chart's left edge, where the texts are, in sight.
    move(std::max(0, parentWidget()->width() - width()), 0);
}

bool KEPerformanceChartView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        moveToTopRightCorner();
    }
    return QWidget::eventFilter(watched, event);
}

QString KEPerformanceChartView::summaryForCategory(KEPerformanceCategory category,
                                                   const KEPerformanceSeries& series) {
    const std::string_view text = KEPerformanceCategoryName(category).value_or("");
    const QString name = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return name + QStringLiteral(": avg ") + milliseconds(series.average()) + QStringLiteral("  min ") +
           milliseconds(series.minimum()) + QStringLiteral("  max ") + milliseconds(series.maximum());
}

void KEPerformanceChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 30));
    painter.setRenderHint(QPainter::Antialiasing);
    const int width = std::max(1, this->width() - 2 * kMargin);
    for (std::size_t index = 0; index < KEPerformanceCategoryCount; ++index) {
        const auto category = static_cast<KEPerformanceCategory>(index);
        const KEPerformanceSeries& series = series_[index];
        const int top = kMargin + static_cast<int>(index) * kRowHeight;
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(QRect(kMargin, top, width, kTextHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         summaryForCategory(category, series));

        const QRectF plot(kMargin, top + kTextHeight, width, kRowHeight - kTextHeight - kMargin);
        painter.setPen(QColor(70, 70, 70));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        const std::deque<double>& samples = series.samples();
        const double maximum = series.maximum();
        if (samples.size() < 2 || !(maximum > 0)) {
            continue;
        }
        const double step = plot.width() / static_cast<double>(KEPerformanceSampleLimit - 1);
        QPainterPath line;
        for (std::size_t sample = 0; sample < samples.size(); ++sample) {
            const QPointF point(plot.left() + static_cast<double>(sample) * step,
                                plot.bottom() - std::max(0.0, samples[sample]) / maximum * plot.height());
            sample == 0 ? line.moveTo(point) : line.lineTo(point);
        }
        painter.setPen(QPen(kLineColors[index], 1.5));
        painter.drawPath(line);
    }
}
