// editor-dialogs-shot: the document information sheet (filled in, with a preview image) and the paste
// origin-scale dialog (a 375 × 667 screen at scale 2), each written as a PNG.
//
// Usage: editor-dialogs-shot INFO.png SCALE.png
// Run it with QT_QPA_PLATFORM=offscreen where there is no display.

#include "EditorCommands/KEDocumentInfoWindow.h"
#include "EditorCommands/KEPasteDocumentOriginScaleDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

namespace {

KDocumentImageRef previewImage() {
    QImage image(240, 180, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 240, 180);
    gradient.setColorAt(0, QColor(80, 140, 255));
    gradient.setColorAt(1, QColor(160, 60, 220));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(20, 20, 200, 140), 24, 24);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return KDocumentImage::imageWithPNGData(std::vector<std::uint8_t>(png.begin(), png.end()));
}

bool grab(QWidget& widget, const char* path) {
    widget.show();
    QApplication::processEvents();
    if (!widget.grab().save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "Could not write %s\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: editor-dialogs-shot INFO.png SCALE.png\n");
        return 2;
    }
    KEDocumentInfoWindowController info(KDocumentInfoModel::newWithName("Onboarding Flow",
                                                                        "Three welcome screens with a paging "
                                                                        "indicator and a sign-up button.",
                                                                        "Ann Example", "1.2", previewImage()),
                                        nullptr);
    info.setWindowTitle("Onboarding Flow Info");
    KEPasteDocumentOriginScaleDialogController scale(QSizeF(375, 667), 2.0);
    return grab(info, argv[1]) && grab(scale, argv[2]) ? 0 : 1;
}
