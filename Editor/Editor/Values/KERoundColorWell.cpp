#include "Values/KERoundColorWell.h"

#include "SharedViews/KEColors.h"
#include "SharedViews/KEStyle.h"

#include "Toolbin/notification_center.h"

#include <QColorDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The checkered tile behind colours that are not opaque.
const QImage& checkeredPreview() {
    static const QImage tile = KEStyle::bundleImageNamed("CheckeredPreview");
    return tile;
}

} // namespace

// --- KEColorPicker ---

KEColorPicker& KEColorPicker::shared() {
    static KEColorPicker* picker = new KEColorPicker;
    return *picker;
}

QColorDialog* KEColorPicker::dialog() {
    if (dialog_ == nullptr) {
        dialog_ = new QColorDialog;
        dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog_->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog |
                            QColorDialog::ShowAlphaChannel);
        dialog_->setModal(false);
        dialog_->installEventFilter(this);
        QObject::connect(dialog_, &QColorDialog::currentColorChanged, this,
                         [this](const QColor& color) { colorChanged(color); });
        QObject::connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    }
    return dialog_;
}

bool KEColorPicker::isShown() const {
    return dialog_ != nullptr && dialog_->isVisible();
}

void KEColorPicker::activate(KERoundColorWell* well) {
    if (well == nullptr) {
        return;
    }
    activeWell_ = well;
    QColorDialog* picker = dialog();
    // The picker belongs to the well's window: it opens in front of that window and stays with it. Without
    // a parent it was transient for no window the user sees, and a stacking window manager put it behind.
    QWidget* owner = well->window();
    if (picker->parentWidget() != owner) {
        const bool reparenting = std::exchange(reparenting_, true);
        picker->setParent(owner, picker->windowFlags() | Qt::Dialog);
        reparenting_ = reparenting;
    }
    picker->setOption(QColorDialog::ShowAlphaChannel, well->showsAlpha());
    showColor(well->color());
    picker->show();
    picker->raise();
    well->update();
}

void KEColorPicker::deactivate(KERoundColorWell* well) {
    if (well == nullptr || activeWell_ != well) {
        return;
    }
    activeWell_ = nullptr;
    well->update();
    if (isShown()) {
        dialog_->hide();
    }
}

void KEColorPicker::showColor(const QColor& color) {
    QColorDialog* picker = dialog();
    const QSignalBlocker blocker(picker);
    picker->setCurrentColor(color);
}

void KEColorPicker::colorChanged(const QColor& color) {
    if (activeWell_) {
        activeWell_->takePickedColor(color);
    }
}

bool KEColorPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dialog_ && event->type() == QEvent::Hide && !event->spontaneous() && !reparenting_) {
        kelvo::toolbin::NotificationCenter::defaultCenter().post(KEColorPickerWillCloseNotification, this);
    }
    return QObject::eventFilter(watched, event);
}

// --- KERoundColorWell ---

KERoundColorWell::KERoundColorWell(QWidget* parent)
    : KEValueControl(parent), mainColor_(KEColors::oveAccentColor().qColor()) {}

KERoundColorWell::~KERoundColorWell() {
    // Closes the picker only when it works for this well.
    KEColorPicker::shared().deactivate(this);
}

void KERoundColorWell::setColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

void KERoundColorWell::setMainColor(const QColor& color) {
    if (color == mainColor_) {
        return;
    }
    mainColor_ = color;
    update();
}

void KERoundColorWell::setLineWidth(double width) {
    lineWidth_ = width;
    update();
}

bool KERoundColorWell::isActive() const {
    return KEColorPicker::shared().activeWell() == this;
}

void KERoundColorWell::activate() {
    KEColorPicker::shared().activate(this);
}

void KERoundColorWell::deactivate() {
    KEColorPicker::shared().deactivate(this);
}

void KERoundColorWell::takePickedColor(const QColor& color) {
    setColor(color);
    sendAction();
}

double KERoundColorWell::shownLineWidth() const {
    return isActive() ? 2 : lineWidth_;
}

void KERoundColorWell::layoutPass() {
    KEValueControl::layoutPass();
    const double side = std::min(width(), height());
    // Centred vertically in single precision, at the left edge.
    const double y = std::floor(static_cast<float>(height() - side) / 2.0f);
    discRect_ = QRectF(0, y, side, side);
    update();
}

void KERoundColorWell::paintEvent(QPaintEvent*) {
    if (discRect_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(discRect_);
    painter.fillPath(disc, QBrush(checkeredPreview()));
    painter.strokePath(disc, QPen(KEColors::oveSidebarBorderColor().qColor(), 1));
    painter.fillPath(disc, color_);
    if (const double ring = shownLineWidth(); ring > 0 && mainColor_.isValid()) {
        painter.strokePath(disc, QPen(mainColor_, ring));
    }
}
