// paneware-gallery: one window with the view utilities side by side (shapes filled and with gradients, image
// wells with and without their focus ring, a text view, a zoomable scroll area, the progress sheet's
// content) and a popover pointing at a button.
//
// Usage: paneware-gallery [--screenshot FILE]
// With --screenshot it writes a PNG of the window with its popover to FILE and quits (run it with
// QT_QPA_PLATFORM=offscreen where there is no display); without, it stays open.

#include "Paneware/KEImageView.h"
#include "Paneware/KEPopover.h"
#include "Paneware/KEScrollView.h"
#include "Paneware/KEShapeView.h"
#include "Paneware/KETextView.h"
#include "Paneware/KEView.h"
#include "Waitpane/OVProgressView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A plain view that paints a background colour, as component views get through their attributes.
class Panel : public KEView {
  public:
    Panel(const QRect& frame, QColor color, QWidget* parent) : KEView(frame, parent), color_(color) {}

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

  private:
    QColor color_;
};

QLabel* caption(const QString& text, int x, int y, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, 200, 16);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

QPainterPath star(QRectF box) {
    QPainterPath path;
    const QPointF centre = box.center();
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0 ? 0.5 : 0.22) * std::min(box.width(), box.height());
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QImage checkerboard() {
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&tile);
    painter.fillRect(0, 0, 8, 8, QColor(0xD8, 0xD8, 0xD8));
    painter.fillRect(8, 8, 8, 8, QColor(0xD8, 0xD8, 0xD8));
    return tile;
}

QImage sampleImage() {
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(0x4A, 0x90, 0xE2));
    sky.setColorAt(1, QColor(0xB8, 0xE9, 0x86));
    painter.setBrush(sky);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(10, 10, 100, 60), 8, 8);
    painter.setBrush(QColor(0xF5, 0xA6, 0x23));
    painter.drawEllipse(QPointF(80, 30), 10, 10);
    return image;
}

// Shows a drag hovering over a well, as the user would see it.
void hoverDrag(KEImageView& well) {
    QMimeData data;
    data.setText(QStringLiteral("hover"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&well, &enter);
}

KEShapeView* shape(const QRect& frame, QWidget* parent) {
    auto* view = new KEShapeView(frame, parent);
    view->setAutoresizingMask(KEAutoresizingNone);
    return view;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: paneware-gallery [--screenshot FILE]\n");
            return 2;
        }
    }

    Panel window(QRect(0, 0, 720, 460), QColor(0xEC, 0xEC, 0xEC), nullptr);
    window.setWindowTitle(QStringLiteral("Paneware gallery"));

    // Shapes: a filled and stroked star, a linear and a radial gradient through a circle.
    caption(QStringLiteral("KEShapeView"), 20, 12, &window);
    KEShapeView* filled = shape(QRect(20, 32, 100, 100), &window);
    filled->setShape(star(QRectF(5, 5, 90, 90)));
    filled->setFillColor(QColor(0xF5, 0xA6, 0x23));
    filled->setStrokeColor(QColor(0x8B, 0x57, 0x2A));
    filled->setLineWidth(3);
    QPainterPath circle;
    circle.addEllipse(QRectF(5, 5, 90, 90));
    KEShapeView* linear = shape(QRect(130, 32, 100, 100), &window);
    linear->setShape(circle);
    linear->setLowColor(QColor(0x4A, 0x90, 0xE2));
    linear->setHighColor(QColor(0xD0, 0x02, 0x1B));
    linear->setStartPoint(QPointF(0, 0));
    linear->setEndPoint(QPointF(1, 1));
    KEShapeView* radial = shape(QRect(240, 32, 100, 100), &window);
    radial->setShape(circle);
    radial->setGradientType(1);
    radial->setLowColor(QColor(Qt::white));
    radial->setHighColor(QColor(0x41, 0x75, 0x05));
    radial->setStartPoint(QPointF(0.5, 0.5));
    radial->setEndPoint(QPointF(1, 1));
    radial->setStrokeColor(QColor(0, 0, 0, 90));
    radial->setLineWidth(6);

    // Image wells: one plain, one as a hovering drag shows it.
    caption(QStringLiteral("KEImageView (plain, drop target)"), 370, 12, &window);
    const QBrush checkers(checkerboard());
    auto* well = new KEImageView(QRect(370, 32, 150, 100), &window);
    well->setImage(sampleImage());
    well->setBackgroundBrush(checkers);
    auto* target = new KEImageView(QRect(540, 32, 150, 100), &window);
    target->setImage(sampleImage());
    target->setBackgroundBrush(checkers);
    target->setEditable(true);
    target->setShowFocusRingWhenDropTarget(true);
    hoverDrag(*target);

    // A text view hosted in a plain view.
    caption(QStringLiteral("KETextView"), 20, 150, &window);
    Panel textBackground(QRect(20, 170, 320, 120), Qt::white, &window);
    auto* text = new KETextView(QRect(12, 8, 296, 104), &textBackground);
    text->textView()->setHtml(QStringLiteral(
        "<p><b>Lattix Loft</b> prototypes move, respond and change state as they would on a phone.</p>"
        "<p style='color:#777'>A text view hosted inside a plain view, at its bounds. "
        "<a href='lattix-legal://licenses'>View 3rd party licenses</a></p>"));

    // A zoomable scroll area over a document larger than itself.
    caption(QStringLiteral("KEScrollView (magnification 1.1)"), 370, 150, &window);
    auto* scroll = new KEScrollView(QRect(370, 170, 320, 120), &window);
    scroll->setAllowsMagnification(true);
    scroll->setMagnification(1.1);
    auto* document = new Panel(QRect(0, 0, 600, 400), QColor(0xFA, 0xFA, 0xFA), nullptr);
    for (int i = 0; i < 6; ++i) {
        KEShapeView* dot = shape(QRect(20 + i * 90, 20 + (i % 2) * 40, 70, 70), document);
        QPainterPath disc;
        disc.addEllipse(QRectF(5, 5, 60, 60));
        dot->setShape(disc);
        dot->setFillColor(QColor::fromHsv(i * 50, 140, 230));
    }
    scroll->setWidget(document);

    // The progress sheet's content, as the sheet shows it halfway through an upload.
    caption(QStringLiteral("OVProgressView"), 20, 308, &window);
    auto* progress = new OVProgressView(&window);
    progress->move(20, 328);
    progress->setAutoFillBackground(true);
    progress->setMessage(QStringLiteral("Uploading \"Onboarding.lattix\"..."));
    progress->setProgress(0.45);

    // A popover pointing at a button.
    auto* button = new QPushButton(QStringLiteral("Popover"), &window);
    button->setGeometry(520, 330, 100, 28);
    KEPopover popover;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(new QLabel(QStringLiteral("<b>KEPopover</b>")));
    layout->addWidget(new QLabel(QStringLiteral("Closes on a click outside.")));
    popover.setContentViewController(content);
    popover.setContentSize(QSize(170, 60));

    window.show();
    for (KEView* view : window.findChildren<KEView*>()) {
        view->layoutSubtreeIfNeeded();
    }
    for (KEView* view : document->findChildren<KEView*>()) {
        view->layoutSubtreeIfNeeded();
    }
    popover.showRelativeToRect(QRect(), button, KERectEdge::maxY);
    QObject::connect(button, &QPushButton::clicked,
                     [&] { popover.showRelativeToRect(QRect(), button, KERectEdge::maxY); });

    if (screenshot == nullptr) {
        return QApplication::exec();
    }
    QTimer::singleShot(0, [&] {
        QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.drawImage(window.mapFromGlobal(popover.pos()), popover.grab().toImage());
        painter.end();
        const bool written = image.save(QString::fromLocal8Bit(screenshot), "PNG");
        if (!written) {
            std::fprintf(stderr, "paneware-gallery: could not write %s\n", screenshot);
        }
        QApplication::exit(written ? 0 : 1);
    });
    return QApplication::exec();
}
