// The graph editing tests' fixture: a real editor on an example, its graph surface, and mouse and keys sent
// as a window would send them.

#pragma once

#include "Graph/KEPatchEditorViewController.h"

#include "Document/KEUndoManager.h"
#include "Editor/tests/KEEditorTestSupport.h"
#include "Operations/KEInsertionModel.h"

#include "KEGraphViewTestSupport.h"
#include "KEStandInValueEditors.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace kegraphtest {

using namespace keeditortest;

class GraphEditingTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        KEInstallStandInValueEditors();
        KEEditorSurfaceFactory factory = KEEditorSurfaceFactory::installed();
        previous_ = factory;
        factory.graph = &KEPatchEditorViewController::createSurface;
        KEEditorSurfaceFactory::install(std::move(factory));
    }
    void TearDown() override {
        EditorFixture::TearDown();
        KEEditorSurfaceFactory::install(previous_);
        KEUninstallValueEditors();
    }

    // The example with its nodes spread on a grid (the examples place none), with nothing to undo.
    void openShown(const std::string& example) {
        open(example);
        editor_->show();
        ASSERT_TRUE(surface());
        const KEInsertionModelRef model = editor_->currentPatchInsertionModel();
        KEPatchList spread = model->patch()->subpatches();
        for (std::size_t i = 0; i < spread.size(); ++i) {
            spread[i] = spread[i]->modelWithPosition({static_cast<double>(i % 4) * 40, static_cast<double>(i / 4) * 16});
        }
        editor_->insertInsertionModel(model->insertionModelWithPatch(model->patch()->modelWithSubpatches(spread)));
        settle();
        undoManager()->removeAllActions();
        layOut();
    }

    KEPatchEditorViewController* surface() const {
        return dynamic_cast<KEPatchEditorViewController*>(editor_->graphSurface());
    }
    QWidget* canvas() const { return surface()->editorView()->canvas(); }

    void layOut() {
        settle();
        for (int i = 0; i < 3; ++i) {
            surface()->forceComponentUpdateIfNeeded();
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // A point inside the node's frame, clear of its ports: the middle of its top edge, in canvas points.
    QPoint pointOnNode(std::uint64_t patch) const {
        const auto frame = surface()->editorView()->hostView()->snapshot()->frameOfPatch(patch);
        EXPECT_TRUE(frame);
        if (!frame) {
            return {};
        }
        return QPoint(static_cast<int>(frame->origin.x + frame->size.width / 2), static_cast<int>(frame->origin.y + 3));
    }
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

    KEIdentifierList selection() const {
        return editor_->focus() ? editor_->focus()->selectedPatches() : KEIdentifierList{};
    }
    std::shared_ptr<KEUndoManager> undoManager() const { return document_->undoManager(); }
    std::uint64_t id(const std::string& name) const { return subpatchNamed(editor_->root(), name)->identifier(); }
    KEPoint positionOf(std::uint64_t patch) const { return editor_->root()->findPatchWithIdentifier(patch)->position(); }

    KEEditorSurfaceFactory previous_;
    QPointer<QWidget> pressed_;
};

} // namespace kegraphtest
