// The graph editing tests' fixture: a real editor on an example, its graph surface, and mouse and keys sent
// as a window would send them.

#pragma once

#include "KEGraphEditorFixture.h"
#include "KEGraphViewTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace kegraphtest {

using namespace keeditortest;

class GraphEditingTest : public KEGraphEditorFixture {
  protected:
    // The dot of a patch's `index`th input or output.
    KEGraphPortDot dotOf(std::uint64_t patch, bool isInput, std::size_t index = 0) const {
        for (const KEGraphPortDot& dot : surface()->editorView()->hostView()->snapshot()->dots()) {
            if (dot.patch == patch && dot.isInput == isInput && index-- == 0) {
                return dot;
            }
        }
        ADD_FAILURE() << "no such dot";
        return {};
    }
    static QPoint pointOf(const KEGraphPortDot& dot) {
        return QPoint(static_cast<int>(std::lround(dot.centre.x)), static_cast<int>(std::lround(dot.centre.y)));
    }
    bool connected(std::uint64_t output, std::uint64_t input) const {
        for (const KEConnectionModel& connection : editor_->root()->connections()) {
            if (connection.fromPort() == output && connection.toPort() == input) {
                return true;
            }
        }
        return false;
    }
    void dragWire(QPoint from, QPoint to) {
        press(from);
        moveTo(from + QPoint(6, 6));
        moveTo(to);
        EXPECT_EQ(surface()->gesture(), KEPatchEditorViewController::Gesture::DraggingWire);
        release(to);
        settle();
        layOut();
    }

    // A point of the visible graph that no node covers.
    QPoint emptyPoint() const {
        const KERect visible = surface()->editorView()->visibleRect();
        for (double y = visible.origin.y + 5; y < visible.origin.y + visible.size.height; y += 10) {
            for (double x = visible.origin.x + 5; x < visible.origin.x + visible.size.width; x += 10) {
                if (!KEHitTestNode({x, y}, surface()->editorView()->hostView()->snapshot()->frames())) {
                    return QPoint(static_cast<int>(x), static_cast<int>(y));
                }
            }
        }
        ADD_FAILURE() << "no empty point in view";
        return {};
    }

    // Mouse events go to the widget under the point, as a window would send them, and travel up from there.
    QWidget* target(QPoint point, QPoint& local) const {
        QWidget* widget = canvas()->childAt(point);
        if (!widget) {
            widget = canvas();
        }
        local = widget->mapFrom(canvas(), point);
        return widget;
    }
    void press(QPoint point, Qt::KeyboardModifiers modifiers = {}) {
        QPoint local;
        QWidget* widget = target(point, local);
        pressed_ = widget;
        QMouseEvent event(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(widget, &event);
    }
    // Moves come to the widget that took the press, as the mouse is grabbed by it.
    void moveTo(QPoint point, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint local = pressed_->mapFrom(canvas(), point);
        QMouseEvent event(QEvent::MouseMove, local, pressed_->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(pressed_, &event);
    }
    void release(QPoint point, Qt::KeyboardModifiers modifiers = {}) {
        const QPoint local = pressed_->mapFrom(canvas(), point);
        QMouseEvent event(QEvent::MouseButtonRelease, local, pressed_->mapToGlobal(local), Qt::LeftButton,
                          Qt::NoButton, modifiers);
        QApplication::sendEvent(pressed_, &event);
    }
    void click(QPoint point, Qt::KeyboardModifiers modifiers = {}) {
        press(point, modifiers);
        release(point, modifiers);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(surface()->editorView(), static_cast<Qt::Key>(key), modifiers);
    }

    std::uint64_t id(const std::string& name) const { return subpatchNamed(editor_->root(), name)->identifier(); }
    KEPoint positionOf(std::uint64_t patch) const { return editor_->root()->findPatchWithIdentifier(patch)->position(); }

    QPointer<QWidget> pressed_;
};

} // namespace kegraphtest
