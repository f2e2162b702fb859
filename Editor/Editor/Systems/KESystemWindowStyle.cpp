#include "Systems/KESystemWindowStyle.h"

#include "Paneware/KEView.h"

#include <QGuiApplication>
#include <QScreen>

using namespace kelvo::quiltwork;

namespace KESystemWindowStyle {

QWColor controlShadowColor() {
    return {0.0, 0.0, 0.0, 0.25};
}

QWColor controlTextColor() {
    return {0.0, 0.0, 0.0, 0.85};
}

QWColor disabledControlTextColor() {
    return {0.0, 0.0, 0.0, 0.25};
}

double mainScreenBackingScaleFactor() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    return scale > 0.0 ? scale : 1.0;
}

QWComponentViewConfiguration filledView(const QWColor& color) {
    static const QWViewClass viewClass("KEView", [] { return new KEView; });
    return {viewClass, {{QWViewAttribute("setBackgroundColor:"), color}}};
}

} // namespace KESystemWindowStyle
