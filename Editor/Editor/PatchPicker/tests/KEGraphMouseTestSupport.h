// Test support for building graphs through the graph's own surface: a real editor whose graph is the real
// surface with the program's own value editors, and mouse and key events sent where a window would send
// them.

#pragma once

#include "GraphCore/KEGraphHitTesting.h"
#include "Graph/KEPatchEditorViewController.h"
#include "PatchPicker/KEPatchPickerInsertion.h"

#include "Graph/tests/KEGraphEditorFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace kegraphmousetest {

class GraphSurfaceFixture : public KEGraphEditorFixture {
  protected:
    GraphSurfaceFixture() { programValueEditors_ = true; }

    // The example as it is stored, shown.
    void openShown(const std::string& example) {
        open(example);
        editor_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor_.get()));
        ASSERT_TRUE(surface());
        layOut();
    }

    const KEGraphLayoutSnapshot& snapshot() const { return *surface()->editorView()->hostView()->snapshot(); }

    // The canvas point of a graph cell.
    QPoint pointOfCell(KEPoint cell) const {
        const KEPoint point = surface()->layoutCoordinator().convertFromContentPoint(cell);
        return QPoint(static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
    }
    KEGraphPortDot dotOf(std::uint64_t patch, bool isInput, std::size_t index) const {
        for (const KEGraphPortDot& dot : snapshot().dots()) {
            if (dot.patch == patch && dot.isInput == isInput && index-- == 0) {
                return dot;
            }
        }
        ADD_FAILURE() << "no dot " << index << " of patch " << patch;
        return {};
    }
    static QPoint pointOf(const KEGraphPortDot& dot) {
        return QPoint(static_cast<int>(std::lround(dot.centre.x)), static_cast<int>(std::lround(dot.centre.y)));
    }

    // The widget under a canvas point, as a window would find it, and the point in its coordinates.
    QWidget* widgetAt(QPoint point, QPoint& local) const {
        QWidget* widget = canvas()->childAt(point);
        if (!widget) {
            widget = canvas();
        }
        local = widget->mapFrom(canvas(), point);
        return widget;
    }
    void send(QWidget* widget, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Press, a move past the drag threshold, a move to the end and the release, to the widget pressed.
    void drag(QPoint from, QPoint to) {
        QPoint local;
        QWidget* pressed = widgetAt(from, local);
        send(pressed, QEvent::MouseButtonPress, local, Qt::LeftButton);
        send(pressed, QEvent::MouseMove, pressed->mapFrom(canvas(), from + QPoint(6, 6)), Qt::LeftButton);
        send(pressed, QEvent::MouseMove, pressed->mapFrom(canvas(), to), Qt::LeftButton);
        send(pressed, QEvent::MouseButtonRelease, pressed->mapFrom(canvas(), to), Qt::NoButton);
        layOut();
    }
    void click(QPoint point) {
        QPoint local;
        QWidget* widget = widgetAt(point, local);
        QTest::mouseClick(widget, Qt::LeftButton, {}, local);
        layOut();
    }
    void doubleClick(QPoint point) {
        QPoint local;
        QWidget* widget = widgetAt(point, local);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, local);
    }
};

} // namespace kegraphmousetest
