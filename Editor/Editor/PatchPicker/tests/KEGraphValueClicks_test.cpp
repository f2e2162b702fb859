// A value in a node takes a click: the mouse goes to the editor window as the window system delivers it (a
// press and a release at the value's place in the window, routed by Qt and the gesture recognizers as in
// the running program), then the keys go to the window too. One click begins editing, typing and Return
// change the port, and the change is one undo step.

#include "KEGraphMouseTestSupport.h"

#include "PatchLibrary/KEPatchLibrary.h"
#include "Values/KEPortValueHostComponent.h"

#include "Quiltwork/component_layout.h"

#include <QApplication>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace kegraphmousetest;
using kelvo::quiltwork::QWComponentLayout;
using kelvo::quiltwork::QWComponentLayoutChild;

class GraphValueClickTest : public GraphSurfaceFixture {
  protected:
    KEPatchModelRef pick(KEPoint cell, const std::string& search, const std::string& prototype) {
        const std::size_t before = editor_->root()->subpatches().size();
        doubleClick(pointOfCell(cell));
        KEPatchPickerInsertion* insertion = surface()->patchPicker();
        if (!insertion || !insertion->picker().content()) {
            ADD_FAILURE() << "no picker";
            return nullptr;
        }
        KEPatchPickerPopoverController* content = insertion->picker().content();
        QTest::keyClicks(content->searchField(), QString::fromStdString(search));
        for (std::size_t i = 0; i < content->model().patches().size(); ++i) {
            const KEPatchLibraryInfoRef selected = content->model().selectedPatchInfo();
            if (selected && selected->prototype() == prototype) {
                break;
            }
            QTest::keyClick(content->searchField(), Qt::Key_Down);
        }
        QTest::keyClick(content->searchField(), Qt::Key_Return);
        layOut();
        return editor_->root()->subpatches().size() == before + 1 ? editor_->root()->subpatches().back() : nullptr;
    }

    static KEPortModelRef inputNamed(const KEPatchModelRef& patch, const std::string& name) {
        for (const KEPortModelRef& port : patch->inputs()) {
            if (port->name() == name) {
                return port;
            }
        }
        ADD_FAILURE() << "no input " << name;
        return nullptr;
    }

    // The mounted view of the graph's value host of `port`, or null.
    QWidget* valueHostView(std::uint64_t port) const {
        QWidget* found = nullptr;
        std::function<void(const QWComponentLayout&)> walk = [&](const QWComponentLayout& layout) {
            if (const auto* host = dynamic_cast<const KEPortValueHostComponent*>(layout.component().get())) {
                if (host->port() && host->port()->identifier() == port && host->viewContext().view) {
                    found = host->viewContext().view;
                }
                return;
            }
            for (const QWComponentLayoutChild& child : layout.children()) {
                walk(child.layout);
            }
        };
        walk(surface()->editorView()->hostView()->currentLayout());
        return found;
    }

    QWindow* windowHandle() const { return editor_->window()->windowHandle(); }

    // A press and a release delivered to the window at a point of `widget`, as the window system does.
    void clickInWindow(QWidget* widget, QPoint local) {
        const QPoint point = widget->mapTo(editor_->window(), local);
        QTest::mousePress(windowHandle(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(windowHandle(), Qt::LeftButton, {}, point);
        layOut();
    }
    void typeInWindow(const std::string& text) {
        for (const char character : text) {
            QTest::keyClick(windowHandle(), character);
        }
        layOut();
    }
    void keyInWindow(Qt::Key key) {
        QTest::keyClick(windowHandle(), key);
        layOut();
    }

    // Whether the editor's value of the port becomes `expected` (the engine answers asynchronously).
    bool becomes(std::uint64_t port, std::int64_t expected) const {
        return kedocumenttest::runUntil([&] {
            const KEValueRef value = editor_->valueForPort(port);
            return value && value->integerValue() == expected;
        });
    }
};

TEST_F(GraphValueClickTest, OneClickOnANodesValueBeginsEditingAndTypingWithReturnIsOneStep) {
    openShown("");
    const KEPatchModelRef first = pick({2, 2}, "counter", "builtin.counter");
    const KEPatchModelRef second = pick({2, 14}, "counter", "builtin.counter");
    ASSERT_TRUE(first && second);
    // The second counter is the selected one: the first counter's value is clicked in a node not selected,
    // and then in the selected one.
    for (const KEPatchModelRef& counter : {first, second}) {
        SCOPED_TRACE(counter == first ? "unselected node" : "selected node");
        const KEPortModelRef maximum = inputNamed(counter, "Maximum Count");
        ASSERT_TRUE(maximum);
        QWidget* field = valueHostView(maximum->identifier());
        ASSERT_TRUE(field);
        undoManager()->removeAllActions();

        clickInWindow(field, QPoint(4, field->height() / 2));
        ASSERT_TRUE(editor_->focus());
        EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
        EXPECT_EQ(editor_->focus()->selectedPort(), maximum->identifier());
        EXPECT_FALSE(surface()->titleEditor()) << "a click on a value renames nothing";

        typeInWindow("12");
        keyInWindow(Qt::Key_Return);
        EXPECT_TRUE(becomes(maximum->identifier(), 12));
        EXPECT_NE(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
        // The field lets the keyboard go with the edit: it no longer shows as being edited.
        EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));

        // The whole edit is one step: undone, nothing is left to undo, and redone it is all back.
        ASSERT_TRUE(undoManager()->canUndo());
        editor_->undo();
        layOut();
        EXPECT_FALSE(undoManager()->canUndo());
        ASSERT_TRUE(undoManager()->canRedo());
        editor_->redo();
        layOut();
        EXPECT_TRUE(becomes(maximum->identifier(), 12));
    }
}

// A vector's component in a node not selected takes one click the same way: the field of Size's Y begins
// editing, the number typed with Return changes that component alone, in one step.
TEST_F(GraphValueClickTest, OneClickOnAVectorsComponentBeginsEditingItAlone) {
    openShown("");
    const KEPatchModelRef shape = pick({2, 2}, "rounded rectangle", "builtin.shape.roundRect");
    ASSERT_TRUE(shape);
    const KEPortModelRef size = inputNamed(shape, "Size");
    ASSERT_TRUE(size);
    ASSERT_TRUE(size->defaultValue());
    const double width = size->defaultValue()->valueForComponentIndex(0);
    // A node not selected: a click on empty space first.
    QWidget* viewport = surface()->editorView()->viewport();
    clickInWindow(viewport, viewport->rect().bottomRight() - QPoint(10, 10));
    ASSERT_TRUE(editor_->focus());
    EXPECT_TRUE(editor_->focus()->selectedPatches().empty());
    QWidget* host = valueHostView(size->identifier());
    ASSERT_TRUE(host);
    // The host shows X and Y, each a field of its own, left to right.
    QList<QLineEdit*> fields = host->findChildren<QLineEdit*>();
    std::ranges::sort(fields, [host](QLineEdit* a, QLineEdit* b) {
        return a->mapTo(host, QPoint()).x() < b->mapTo(host, QPoint()).x();
    });
    ASSERT_GE(fields.size(), 2);
    QWidget* field = fields[1];
    undoManager()->removeAllActions();

    clickInWindow(field, QPoint(field->width() / 2, field->height() / 2));
    ASSERT_TRUE(editor_->focus());
    EXPECT_EQ(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    EXPECT_EQ(editor_->focus()->selectedPort(), size->identifier());
    EXPECT_EQ(editor_->focus()->selectedSubport(), 1u);

    typeInWindow("42");
    keyInWindow(Qt::Key_Return);
    EXPECT_TRUE(kedocumenttest::runUntil([&] { return editor_->valueForPort(size->identifier(), 1) == 42.0; }));
    EXPECT_EQ(editor_->valueForPort(size->identifier(), 0), width);
    EXPECT_NE(editor_->focus()->target(), KEEditorFocusTarget::PortValue);
    ASSERT_TRUE(undoManager()->canUndo());
    editor_->undo();
    layOut();
    EXPECT_FALSE(undoManager()->canUndo());
}

} // namespace
