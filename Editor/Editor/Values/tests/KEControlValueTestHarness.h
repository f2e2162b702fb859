// What the tests of the control editors (check box, pulse, colour, anchor, font) share: a surface that
// logs the editors' actions at the end of the responder chain, and a harness that builds one editor in
// its own scope root, mounts it into the surface, runs the views' layout passes and clicks through the
// window, so the press goes the way of a real one (the gesture dispatcher, the recognizers).

#pragma once

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueDynamicComponent.h"
#include "Values/KEPortValueEditorClass.h"

#include "Paneware/KEView.h"
#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace kecontroltest {

inline constexpr std::uint64_t kPatch = 7;

inline KEPortModelRef makePort(std::uint64_t identifier, KEValueType type, KEValueSubtype subtype = 0) {
    return KEPortModel::modelWithName("port", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
                                      KEValue::defaultValueWithType(type, subtype), nullptr);
}

// Receives the editors' actions and writes them down.
class Surface : public QWidget, public KEPortValueComponentResponder {
  public:
    void valueDidBeginEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t,
                              std::uint64_t port) override {
        log.push_back("begin " + std::to_string(port));
    }
    void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t,
                                     std::uint64_t) override {
        log.push_back("begin subport");
    }
    void valueShouldEndEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t,
                               std::uint64_t port) override {
        log.push_back("end " + std::to_string(port));
    }
    void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent*, bool, std::uint64_t,
                                              std::uint64_t) override {
        log.push_back("next");
    }
    void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override {
        log.push_back("scrub");
    }
    void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override {
        log.push_back("unscrub");
    }
    void valueComponentChanged(const kelvo::quiltwork::QWComponent*, const KEValueRef& value, std::uint64_t,
                               std::uint64_t) override {
        log.push_back("value " + (value ? value->stringValue() : std::string("none")));
        sent.push_back(value);
    }
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t,
                          std::int64_t) override {
        log.push_back("label");
    }
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent*, double, const KEValueRef&,
                                        std::uint64_t, std::uint64_t, std::uint64_t) override {
        log.push_back("component");
    }

    std::vector<std::string> log;
    std::vector<KEValueRef> sent;
};

class EditorHarness {
  public:
    EditorHarness() {
        surface.resize(240, 60);
        surface.show();
    }
    ~EditorHarness() { kelvo::quiltwork::QWUnmountComponents(mounted_); }

    // Builds the editor of `arguments` with `make` (in the harness's scope root, so a rebuild keeps its
    // controller), sets what a host sets, mounts it at the surface's top left and lays its views out.
    std::shared_ptr<const KEPortValueDynamicComponent> mount(const KEPortValueEditorArguments& arguments,
                                                             KEPortValueEditorConstructor make) {
        std::shared_ptr<KEPortValueDynamicComponent> editor;
        const kelvo::quiltwork::QWBuildComponentResult built =
            kelvo::quiltwork::QWBuildComponent(root_, {}, [&]() -> kelvo::quiltwork::QWComponentRef {
                editor = make(arguments);
                if (editor) {
                    editor->setValue(arguments.value);
                    editor->setEditing(arguments.editing);
                    editor->setPort(arguments.port);
                    editor->setPath(KEComponentIndexPath::pathWithResponder(
                        KEEditorResponder::Graph, kPatch, arguments.port ? arguments.port->identifier() : 0,
                        true));
                    editor->setBindingModel(arguments.bindingModel);
                }
                return editor;
            });
        root_ = built.scopeRoot;
        if (!editor) {
            return nullptr;
        }
        layout = editor->layoutThatFits(kelvo::quiltwork::QWSizeRange::make({0, 0}, {200, 20}), {200, 20});
        mounted_ = kelvo::quiltwork::QWMountComponentLayout(layout, &surface, mounted_, nullptr);
        runLayoutPasses();
        return editor;
    }

    void runLayoutPasses() {
        for (KEView* view : surface.findChildren<KEView*>()) {
            view->layoutIfNeeded();
        }
    }

    template <class View> View* view() const { return surface.findChild<View*>(); }

    // A press and release at `point` of `view`, through the window.
    void click(QWidget* view, QPointF point) {
        QTest::mouseClick(surface.windowHandle(), Qt::LeftButton, {}, windowPoint(view, point));
    }
    void press(QWidget* view, QPointF point) {
        QTest::mousePress(surface.windowHandle(), Qt::LeftButton, {}, windowPoint(view, point));
    }
    void moveTo(QWidget* view, QPointF point) {
        QTest::mouseMove(surface.windowHandle(), windowPoint(view, point));
    }
    void release(QWidget* view, QPointF point) {
        QTest::mouseRelease(surface.windowHandle(), Qt::LeftButton, {}, windowPoint(view, point));
    }

    QPoint windowPoint(QWidget* view, QPointF point) const {
        return view->mapTo(view->window(), point.toPoint());
    }

    Surface surface;
    kelvo::quiltwork::QWComponentLayout layout;

  private:
    kelvo::quiltwork::QWComponentScopeRootRef root_;
    kelvo::quiltwork::QWMountedComponents mounted_;
};

// The arguments a host in a patch node gives, for `port` showing `value`.
inline KEPortValueEditorArguments
editorArguments(const KEPortModelRef& port, KEValueRef value, bool editing = false, bool isInput = true,
                KEPortValueLocation location = KEPortValueLocation::PatchNode) {
    static const KEPortValueComponentStyling styling =
        getStyling(false, true, KEPortValueLocation::PatchNode, KEPatchColorDefault);
    KEPortValueEditorArguments arguments;
    arguments.port = port;
    arguments.location = location;
    arguments.isInput = isInput;
    arguments.styling = &styling.normal;
    arguments.value = std::move(value);
    arguments.editing = editing;
    return arguments;
}

} // namespace kecontroltest
