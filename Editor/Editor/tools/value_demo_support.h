// What the port value demos share: their command line, a column of named hosts, and the end of a run: live
// values on screen, or a picture written to a file.

#pragma once

#include "Quiltwork/component.h"
#include "Quiltwork/component_layout.h"
#include "Quiltwork/size_range.h"
#include "Quiltwork/text_label_component.h"

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace valuedemo {

// A row's name: 11-point system text in `color`.
inline kelvo::quiltwork::QWComponentRef nameLabel(const std::string& name,
                                                  const kelvo::quiltwork::QWColor& color) {
    kelvo::quiltwork::QWMTextLabelComponentAttrs attrs;
    attrs.text = name;
    attrs.color = color;
    attrs.font = kelvo::quiltwork::QWFont::systemFont(11);
    return kelvo::quiltwork::QWMTextLabelComponent::newWithTextAttributes(attrs, {}, {});
}

// Where a column puts its rows: a label of `labelSize` at x = 12, the host at `hostX` within `hostRange`,
// one row every `rowHeight` points from y = 12, laid out for a parent `parentWidth` wide.
struct ColumnGeometry {
    double rowHeight;
    kelvo::quiltwork::QWSize labelSize;
    double hostX;
    kelvo::quiltwork::QWSizeRange hostRange;
    double parentWidth;
};

// Names on the left, hosts on the right, one row each (a row without a host shows its name only).
class LabeledColumn : public kelvo::quiltwork::QWComponent {
  public:
    LabeledColumn(std::vector<kelvo::quiltwork::QWComponentRef> labels,
                  std::vector<kelvo::quiltwork::QWComponentRef> hosts, ColumnGeometry geometry)
        : QWComponent(kelvo::quiltwork::QWComponentViewConfiguration{}, {}), labels_(std::move(labels)),
          hosts_(std::move(hosts)), geometry_(geometry) {}
    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout
    computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& range) const override {
        using namespace kelvo::quiltwork;
        const QWSize parent{geometry_.parentWidth, geometry_.labelSize.height};
        std::vector<QWComponentLayoutChild> children;
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            const double y = 12 + geometry_.rowHeight * static_cast<double>(i);
            children.push_back(
                {{12, y}, labels_[i]->layoutThatFits(QWSizeRange::exact(geometry_.labelSize), parent)});
            if (hosts_[i]) {
                children.push_back(
                    {{geometry_.hostX, y}, hosts_[i]->layoutThatFits(geometry_.hostRange, parent)});
            }
        }
        return QWComponentLayout(self(), range.max, std::move(children));
    }

  private:
    std::vector<kelvo::quiltwork::QWComponentRef> labels_;
    std::vector<kelvo::quiltwork::QWComponentRef> hosts_;
    ColumnGeometry geometry_;
};

// Reads `[--screenshot FILE]` into `screenshot` (null without it); prints the usage and answers false for
// anything else.
inline bool parseArguments(int argc, char** argv, const char* program, const char*& screenshot) {
    screenshot = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--screenshot FILE]\n", program);
            return false;
        }
    }
    return true;
}

// Writes `image` to `screenshot` as a PNG; the program's exit status.
inline int writeScreenshot(const QImage& image, const char* screenshot, const char* program) {
    if (!image.save(QString::fromLocal8Bit(screenshot), "PNG")) {
        std::fprintf(stderr, "%s: could not write %s\n", program, screenshot);
        return 1;
    }
    return 0;
}

// Without a screenshot: feeds new live values every `intervalMs` until the program quits. With one: feeds
// a few frames, so that the picture shows values taken in place after the first mount, grabs `window`,
// calls `unmount` and writes the picture.
inline int runOrWriteScreenshot(QWidget& window, const std::function<void()>& feed, int intervalMs,
                                const std::function<void()>& unmount, const char* screenshot,
                                const char* program) {
    if (screenshot == nullptr) {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, feed);
        timer.start(intervalMs);
        return QApplication::exec();
    }
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        feed();
    }
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    unmount();
    return writeScreenshot(image, screenshot, program);
}

} // namespace valuedemo
