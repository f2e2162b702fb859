// system-maker-shot: the content view of a system maker's window, written as a screenshot, so that a person
// can look at it.
//
//   system-maker-shot --screenshot FILE
//
// Shows a fixed maker: its information with two of its four icons, two documents of which the first is
// expanded, three components (one of them not yet part of the system) with the second row selected, and
// the author field being edited. A developer's program: not installed. Exits 0 when the PNG was written.

#include "Systems/KESystemMakerContentHostView.h"

#include "SystemModels/KESystemInfoModel.h"
#include "SystemModels/KESystemMakerModel.h"
#include "SystemModels/KESystemRow.h"

#include "Resources/KEDecodedImage+Qt.h"

#include "tools/ke_shot_support.h"

#include <QApplication>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A round badge in the given colour, `pixels` wide, as an icon of `scale` pixels a point.
KEImageRef badge(int pixels, double scale, QColor colour) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, pixels, pixels), pixels / 5.0, pixels / 5.0);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(pixels * 0.3, pixels * 0.3, pixels * 0.4, pixels * 0.4));
    painter.end();
    return KEImage::imageWithEncodedData(std::make_shared<const KEData>(KEPNGDataOfImage(image)), pixels / scale,
                                         pixels / scale, scale);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<KEShotArguments> arguments = readShotArguments(argc, argv, 0, 0, "system-maker-shot --screenshot FILE");
    if (!arguments) {
        return 2;
    }
    const QString output = arguments->file;
    QApplication application(argc, argv);

    const fs::path buttons = "/home/designer/Kit/Buttons.kelvo";
    const fs::path cards = "/home/designer/Kit/Cards.v2.kelvo";
    const KESystemInfoModelRef info = KESystemInfoModel::newWithName(
        "Harbor Kit", "Buttons and cards of the Harbor design language, for phone prototypes.", "Ada Lindqvist",
        "1.2", "com.example.harbor",
        KESystemIconsByScale{{"-large@2x", badge(80, 2, QColor(0, 122, 255))}, {"@1x", badge(20, 1, QColor(255, 149, 0))}});
    const KESystemMakerComponentList components{
        KESystemMakerComponentModel::modelWithIdentifier(101, "Primary Button", buttons, true),
        KESystemMakerComponentModel::modelWithIdentifier(102, "Ghost Button", buttons, false),
        KESystemMakerComponentModel::modelWithIdentifier(201, "Card", cards, true)};
    const KESystemMakerModelRef model = KESystemMakerModel::newWithSystemInfo(info, {buttons, cards}, components);
    const std::vector<KESystemRowRef> rows{
        KESystemRow::newDocumentWithURL(buttons, true),
        KESystemRow::newComponentWithName("Primary Button", "com.example.harbor.primary-button", std::string("iOS"), 101,
                                          true, true),
        KESystemRow::newComponentWithName("Ghost Button", "com.example.harbor.ghost-button", std::string("Android"), 102,
                                          true, false),
        KESystemRow::newComponentWithName("Loose Group", "", std::nullopt, 103, false, false),
        KESystemRow::newDocumentWithURL(cards, false)};

    KESystemMakerContentHostView view;
    view.resize(1024, 768);
    view.setModel(model);
    view.setRootRowModels(rows);
    view.setSelectedMakerDocumentIndex(1);
    view.setEditingIdentifier("author");
    view.show();
    view.forceComponentUpdateIfNeeded();
    // Let the rows lay out at the table's width and the fields settle.
    waitFor([] { return false; }, 300);
    view.forceComponentUpdateIfNeeded();
    if (!view.grab().save(output, "PNG")) {
        std::fprintf(stderr, "system-maker-shot: could not write %s\n", qPrintable(output));
        return 3;
    }
    return 0;
}
