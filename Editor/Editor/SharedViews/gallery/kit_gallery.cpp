// kit-gallery: one window with the interface kit's components (a form of editable text fields, a combo
// box and an editable table row cell, a split view holding a tab page and a table toolbar) beside the
// patch node colours and the layer icons in every place of display.
//
// Usage: kit-gallery [--screenshot FILE]
// With --screenshot it writes a PNG of the window to FILE and quits (run it with QT_QPA_PLATFORM=offscreen
// where there is no display); without, it stays open.

#include "SharedViews/KEColors.h"
#include "SharedViews/KEComboBoxComponent.h"
#include "SharedViews/KEEditableTableRowTextFieldComponent.h"
#include "SharedViews/KEEditableTextComponent.h"
#include "SharedViews/KEEditorForm.h"
#include "SharedViews/KEFonts.h"
#include "SharedViews/KELayerIcons.h"
#include "SharedViews/KESplitViewComponent.h"
#include "SharedViews/KEStyle.h"
#include "SharedViews/KETabPageComponent.h"
#include "SharedViews/KETableRow.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"
#include "Quiltwork/qt_values.h"

#include <QApplication>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

using namespace kelvo::quiltwork;

namespace {

// Paints the theme: patch node colours and layer icons.
class ThemePanel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), KEColors::oveSolidBackground().qColor());
        painter.setPen(Qt::white);
        painter.drawText(12, 20, QStringLiteral("Patch colours (input, default, output, output off, loop, search, experimental)"));
        const struct {
            KEPatchColor color;
            bool enabled;
        } nodes[] = {{KEPatchColorInput, true},  {KEPatchColorDefault, true},     {KEPatchColorOutput, true},
                     {KEPatchColorOutput, false}, {KEPatchColorLoop, true},       {KEPatchColorSearchResult, true},
                     {KEPatchColorExperimental, true}};
        double x = 12;
        for (const auto& node : nodes) {
            const KEPatchColors colors = patchColors(node.color, node.enabled);
            const QRectF body(x, 32, 70, 56);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.background->brush());
            painter.drawRoundedRect(body, KEStyle::patchCornerRadius(), KEStyle::patchCornerRadius());
            painter.setBrush(colors.title->brush());
            painter.drawRect(QRectF(x, 32, 70, 16));
            if (colors.preview != nullptr) {
                painter.setBrush(colors.preview->brush());
                painter.drawRect(QRectF(x, 70, 70, 18));
            }
            painter.setPen(QPen(selectionOutlineColor(node.color, node.enabled).qColor(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(body.adjusted(-2, -2, 2, 2), 6, 6);
            x += 84;
        }
        painter.setPen(Qt::white);
        painter.drawText(12, 116, QStringLiteral("Layer icons: layer, patch, insert layer, selected layer, menu item"));
        const char* prototypes[] = {"builtin.layer.fill",     "builtin.layer.gradient",   "builtin.layer.image",
                                    "builtin.layer.video",    "builtin.layer.layer",      "builtin.layer.shape",
                                    "builtin.layer.rectangle", "lattix.layer.progressRing", "builtin.layer.text",
                                    "builtin.layer.roundRect", "builtin.layer.circle",    "builtin.layer.particle",
                                    "builtin.hitArea",        "lattix.layer.viewfinder",  "builtin.layer.sublayerPlaceholder",
                                    "ov.motif.card",          "ios.switch",               "material.chip",
                                    "some.patch",             ""};
        double y = 128;
        for (KEPreviewContext context : {KEPreviewContextLayer, KEPreviewContextPatch, KEPreviewContextInsertLayer,
                                         KEPreviewContextSelectedLayer, KEPreviewContextMenuItem}) {
            // Each place's tint on the background it is drawn on.
            if (context == KEPreviewContextSelectedLayer) {
                painter.fillRect(QRectF(8, y - 4, width() - 16, 24), KEColors::oveAccentColor().qColor());
            } else if (context == KEPreviewContextMenuItem || context == KEPreviewContextLayer) {
                painter.fillRect(QRectF(8, y - 4, width() - 16, 24), KEColors::oveSidebarBackgroundColor().qColor());
            }
            double iconX = 12;
            for (const char* prototype : prototypes) {
                const QImage icon =
                    KELayerIcons::ke_imageForPrototype(std::string(prototype), std::nullopt, std::nullopt, nullptr, context);
                painter.drawImage(QPointF(iconX, y), icon);
                iconX += icon.deviceIndependentSize().width() + 6;
            }
            y += context == KEPreviewContextInsertLayer ? 48 : context == KEPreviewContextPatch ? 28 : 24;
        }
    }
};

QWMTextLabelComponentAttrs text(const std::string& value, double size = 12) {
    QWMTextLabelComponentAttrs attrs;
    attrs.text = value;
    attrs.font = QWFont::systemFont(size);
    attrs.color = QWColor{0, 0, 0, 0.85};
    return attrs;
}

QWComponentRef field(const std::string& value, const std::string& identifier, bool focused) {
    KEEditableTextComponentStyle style;
    style.hoverBackgroundColor = KEColors::oveSidebarTextHoverBackground().color;
    style.editingBackgroundColor = QWColor{1, 1, 1, 1};
    return KEEditableTextComponent::newWithTextAttributes(text(value), {}, style, identifier, true, true, focused,
                                                          focused, {}, {}, {});
}

QWComponentRef kit() {
    const QWMTextLabelComponentAttrs titles = text("", 12);
    QWMTextLabelComponentAttrs subtitles = text("", 10);
    subtitles.color = QWColor{0, 0, 0, 0.5};
    const auto columns = KEEditorFormMultiColumnComponent::newWithFieldTitleAttributes(
        titles, subtitles, {1, 0.4, 8},
        {{"Width", std::nullopt, field("320", "width", false)}, {"Height", std::nullopt, field("480", "height", false)}});
    const auto combo = KEComboBoxComponent::newWithView({}, text("iOS"), {{"iOS", 1}, {"Android", 2}, {"Web", 3}}, {},
                                                        {}, {}, true, false, {});
    const auto rowCell = KEEditableTableRowTextFieldComponent::newWithText("Option one", "row", true, false, {}, {}, {});
    const auto form = KEEditorFormComponent::newWithView(
        {}, {0, 0.35, 8}, titles, subtitles,
        {{"Name", std::nullopt, field("Card prototype", "name", true)},
         {"Author", "Who made it", field("A. Designer", "author", false)},
         {"Platform", std::nullopt, combo},
         {"Size", std::nullopt, columns},
         {"Row cell", "selected, not editing", rowCell}},
        {});
    QWComponentSize toolbarSize;
    toolbarSize.width = QWRelativeDimension::percent(1);
    toolbarSize.height = QWRelativeDimension::points(20);
    QImage plus(16, 16, QImage::Format_ARGB32_Premultiplied);
    plus.fill(Qt::transparent);
    {
        QPainter painter(&plus);
        painter.fillRect(QRect(7, 2, 2, 12), Qt::black);
        painter.fillRect(QRect(2, 7, 12, 2), Qt::black);
    }
    const auto toolbar = KETableViewToolbarComponent::newWithView(
        {}, {{nullptr, QWImageWithQImage(plus), true, {}}, {nullptr, QWImageWithQImage(plus), false, {}}}, toolbarSize);
    const auto tabs = KETabPageComponent::newWithView(
        {}, {{toolbar, "Toolbar"}, {nullptr, "Examples"}, {nullptr, "About"}}, 0);
    return KESplitViewComponent::newWithView({QWViewClass("QSplitter", [] { return new QSplitter(Qt::Vertical); }), {}},
                                             {}, {0},
                                             {{form, QWRelativeDimension::percent(0.6)},
                                              {tabs, QWRelativeDimension::percent(0.4)}});
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const char* screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: kit-gallery [--screenshot FILE]\n");
            return 2;
        }
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Interface kit gallery"));
    window.resize(1080, 460);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, KEColors::oveSidebarBackgroundColor().qColor());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* components = new QWidget(&window);
    components->setGeometry(0, 0, 420, 460);
    auto* theme = new ThemePanel(&window);
    theme->setGeometry(420, 0, 660, 460);
    window.show();

    const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, kit);
    const QWMountedComponents mounted =
        QWMountComponentLayout(built.component->layoutThatFits(QWSizeRange::exact({400, 440}), {400, 440}), components,
                               {}, nullptr);
    components->move(10, 10);

    if (screenshot == nullptr) {
        const int result = QApplication::exec();
        QWUnmountComponents(mounted);
        return result;
    }
    QTimer::singleShot(50, [&] {
        const bool written = window.grab().toImage().save(QString::fromLocal8Bit(screenshot), "PNG");
        if (!written) {
            std::fprintf(stderr, "kit-gallery: could not write %s\n", screenshot);
        }
        QApplication::exit(written ? 0 : 1);
    });
    const int result = QApplication::exec();
    QWUnmountComponents(mounted);
    return result;
}
