#include "Recording/KERecordPanels.h"

#include "SharedViews/KEFonts.h"

#include "Quiltwork/qt_values.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace {

QColor whiteLevel(int level, double alpha = 1.0) {
    return QColor::fromRgbF(level / 255.0, level / 255.0, level / 255.0, alpha);
}

QFont themeFont(const kelvo::quiltwork::QWFont& font) {
    return kelvo::quiltwork::QWQtFont(font);
}

QLabel* panelLabel(QWidget* parent, const QString& text, QRect frame, const QFont& font, const QColor& colour,
                   Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void setBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

} // namespace

QIcon KERecordButtonIcon(int side) {
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(1.5, 1.5, side - 3.0, side - 3.0);
    painter.setPen(QPen(whiteLevel(235), 3.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe5, 0x2b, 0x2b));
    painter.drawEllipse(ring.adjusted(5, 5, -5, -5));
    return QIcon(pixmap);
}

// ======== KERecordWindow

KERecordWindow::KERecordWindow(QWidget* parentWindow) : QWidget(parentWindow) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void KERecordWindow::setContentView(QWidget* view) {
    delete container_;
    container_ = new QWidget(this);
    container_->setObjectName(QStringLiteral("KERecordWindowContainer"));
    const QSize size = view->size();
    container_->setGeometry(0, 0, size.width(), size.height());
    // Rounded by a mask: the container clips its panel to its corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 4, 4);
    container_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    setBackground(container_, whiteLevel(72));
    view->setParent(container_);
    view->move(0, 0);
    view->show();
    content_ = view;
    resize(size);
    container_->show();
}

void KERecordWindow::repositionInScreenRect(const QRect& area) {
    const KEPoint origin = KERecordWindowOrigin(
        {{double(area.x()), double(area.y())}, {double(area.width()), double(area.height())}},
        {double(width()), double(height())});
    move(static_cast<int>(std::floor(origin.x)), static_cast<int>(std::floor(origin.y)));
}

void KERecordWindow::setCanBecomeKeyWindow(bool canBecomeKey) {
    canBecomeKey_ = canBecomeKey;
    setFocusPolicy(canBecomeKey ? Qt::StrongFocus : Qt::NoFocus);
}

void KERecordWindow::mousePressEvent(QMouseEvent* event) {
    dragOffset_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void KERecordWindow::mouseMoveEvent(QMouseEvent* event) {
    if (movable_ && (event->buttons() & Qt::LeftButton) && parentWidget() != nullptr) {
        move(mapToParent(event->position().toPoint()) - dragOffset_);
    }
    QWidget::mouseMoveEvent(event);
}

// ======== KERecordSettingsView

KERecordSettingsView::KERecordSettingsView(QRect frame, const KEDeviceInfoRef& device,
                                           KERecordSourceConfig config, QWidget* parent)
    : QWidget(parent), config_(config) {
    setGeometry(frame);
    const QFont font = themeFont(KEFonts::oveRecordingSettingsFont());
    panelLabel(this, tr("Record"), {0, 3, frame.width(), 21}, font, whiteLevel(196), Qt::AlignCenter);
    panelLabel(this, tr("Source:"), {36, 35, 60, 21}, font, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);

    sourceButton_ = new QComboBox(this);
    sourceButton_->setGeometry(90, 33, 225, 21);
    sourceButton_->setFont(font);
    const QString name = device ? QString::fromStdString(device->displayName()) : QString();
    sourceButton_->addItem(name + QLatin1Char(' ') + tr("Screen Only"), QVariant::fromValue<qlonglong>(0));
    sourceButton_->addItem(name + QLatin1Char(' ') + tr("Device and Screen"),
                           QVariant::fromValue<qlonglong>(1));
    sourceButton_->addItem(tr("Full Screen"), QVariant::fromValue<qlonglong>(2));
    connect(sourceButton_, &QComboBox::activated, this,
            [this](int index) { selectSource(sourceButton_->itemData(index).toLongLong()); });

    auto* separator = new QWidget(this);
    separator->setGeometry(0, 66, 478, 1);
    setBackground(separator, whiteLevel(105));

    doneButton_ = new QPushButton(tr("Done"), this);
    doneButton_->setGeometry(6, 78, 75, 28);
    doneButton_->setFont(font);
    connect(doneButton_, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { cancelButtonClicked(); });

    recordButton_ = new QPushButton(this);
    recordButton_->setGeometry(140, 70, 38, 38);
    recordButton_->setFlat(true);
    recordButton_->setIcon(KERecordButtonIcon(38));
    recordButton_->setIconSize(QSize(38, 38));
    recordButton_->setAccessibleName(tr("Record"));
    recordButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(recordButton_, &QPushButton::clicked, this, [this] { recordButtonClicked(); });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { recordButtonClicked(); });
    }
    // The item of the given source is chosen as if the user had picked it.
    const int index = sourceButton_->findData(QVariant::fromValue<qlonglong>(config.source));
    if (index >= 0) {
        sourceButton_->setCurrentIndex(index);
        selectSource(config.source);
    }
}

void KERecordSettingsView::selectSource(std::int64_t tag) {
    config_.source = tag;
    const int index = sourceButton_->findData(QVariant::fromValue<qlonglong>(tag));
    if (index >= 0 && sourceButton_->currentIndex() != index) {
        sourceButton_->setCurrentIndex(index);
    }
}

void KERecordSettingsView::cancelButtonClicked() {
    if (delegate_ != nullptr) {
        delegate_->recordSettingsViewShouldCancel(*this);
    }
}

void KERecordSettingsView::recordButtonClicked() {
    if (delegate_ != nullptr) {
        delegate_->recordSettingsViewShouldRecord(*this, config_);
    }
}

// ======== KERecordCountdownView

KERecordCountdownView::KERecordCountdownView(QRect frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    const QFont numberFont = themeFont(KEFonts::oveRecordingCountdownNumberFont());
    constexpr int xs[3] = {194, 126, 58};
    for (int i = 0; i < 3; ++i) {
        numbers_[i] = panelLabel(this, QString::number(i + 1), {xs[i], 82, 68, 80}, numberFont, Qt::white,
                                 Qt::AlignCenter);
    }
    // The hint and the key caps of the editor's stop command (Ctrl and the full stop) share one line,
    // centred; the message's font shrinks where this system's font would push the caps out of the panel.
    QFont messageFont = themeFont(KEFonts::oveRecordingCountdownMessageFont());
    const QString message = tr("To end recording, hit");
    constexpr int capsWidth = 6 + 50 + 4 + 28;
    const int room = frame.width() - 24;
    while (QFontMetrics(messageFont).horizontalAdvance(message) + capsWidth > room &&
           messageFont.pointSizeF() > 10) {
        messageFont.setPointSizeF(messageFont.pointSizeF() - 1);
    }
    const int messageWidth = QFontMetrics(messageFont).horizontalAdvance(message);
    const int start = std::max(0, (frame.width() - messageWidth - capsWidth) / 2);
    panelLabel(this, message, {start, 226, messageWidth + 2, 40}, messageFont, Qt::white,
               Qt::AlignLeft | Qt::AlignVCenter);
    keyboardKeyViewWithCharacter(tr("Ctrl"))->setGeometry(start + messageWidth + 6, 232, 50, 28);
    keyboardKeyViewWithCharacter(QStringLiteral("."))
        ->setGeometry(start + messageWidth + 6 + 54, 232, 28, 28);

    secondsLeft_ = 3;
    updateCountdownNumbers();
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { updateCountdown(); });
    timer_.start();
}

QLabel* KERecordCountdownView::keyboardKeyViewWithCharacter(const QString& text) {
    auto* key = panelLabel(this, text, {0, 0, 28, 28}, themeFont(KEFonts::oveRecordingCountdownKeyFont()),
                           Qt::black, Qt::AlignCenter);
    key->setStyleSheet(QStringLiteral("QLabel { background: white; color: black; border-radius: 2px; }"));
    return key;
}

void KERecordCountdownView::updateCountdown() {
    if (secondsLeft_ == 0) {
        return;
    }
    const std::uint64_t before = secondsLeft_--;
    if (before == 1) {
        completeCountdown();
    } else {
        updateCountdownNumbers();
    }
}

void KERecordCountdownView::updateCountdownNumbers() {
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        QPalette palette = numbers_[i]->palette();
        palette.setColor(QPalette::WindowText, i + 1 == secondsLeft_ ? QColor(Qt::white) : whiteLevel(123));
        numbers_[i]->setPalette(palette);
    }
}

void KERecordCountdownView::completeCountdown() {
    if (!timer_.isActive()) {
        return; // completed once already
    }
    timer_.stop();
    if (delegate_ != nullptr) {
        delegate_->recordCountdownViewDidEnd(*this);
    }
}

void KERecordCountdownView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    completeCountdown();
}

// ======== KERecordProcessingView

KERecordProcessingView::KERecordProcessingView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
    spin_.start();
}

void KERecordProcessingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.5, 0.5, 0.5, 0.6));
    painter.setRenderHint(QPainter::Antialiasing);
    // Twelve spokes, the brightest one turning; the spinner fills the overlay, its spokes sized to fit.
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) * 0.5;
    const double inner = std::min(radius * 0.5, 18.0);
    const double outer = std::min(radius, 36.0);
    for (int i = 0; i < 12; ++i) {
        const double angle = (i * 30.0) * M_PI / 180.0;
        const double alpha =
            0.25 + 0.75 * (((i - step_ + 12) % 12) == 0 ? 1.0 : ((12 - (i - step_ + 12) % 12) / 12.0));
        painter.setPen(
            QPen(QColor::fromRgbF(1, 1, 1, std::min(alpha, 1.0)), 4.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         centre + QPointF(std::cos(angle) * outer, std::sin(angle) * outer));
    }
}
