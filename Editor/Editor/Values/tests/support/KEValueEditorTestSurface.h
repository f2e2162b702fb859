// A surface for the tests of the real value editors: it receives every action of the editors at the end of
// the responder chain and logs it as a line of text, and it builds, mounts and lays out a column of
// components (port value hosts, layer forms) under the component context a surface gives.

#pragma once

#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueHostComponent.h"
#include "Values/KEVecValueComponent.h"

#include "GraphCore/KEGraphProps.h"
#include "SharedViews/KEEditableLabelButton.h"

#include "KEStandInValueEditors.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// The mouse over one field, as the application feeds its events to the gesture recognizers, at times that
// only go forward (widgets, and with them their recognizers, are reused across mounts).
class KEValueEditorTestMouse {
  public:
    explicit KEValueEditorTestMouse(QWidget* field, Qt::KeyboardModifiers modifiers = {})
        : field_(field), modifiers_(modifiers) {}

    void send(kelvo::quiltwork::QWGestureEvent::Type type, double x, QPointF delta = {});
    // A press held still until the scrub begins (the scrub's press duration made 0 for the test).
    void press();
    void drag(double dx) { send(kelvo::quiltwork::QWGestureEvent::Type::LeftMouseDragged, kX + dx, {dx, 0}); }
    void release(double dx = 0) { send(kelvo::quiltwork::QWGestureEvent::Type::LeftMouseUp, kX + dx); }
    // Press, drag by `dx` points and release.
    void scrub(double dx);
    void click();

  private:
    static constexpr double kX = 4;
    QWidget* field_;
    Qt::KeyboardModifiers modifiers_;
};

class KEValueEditorTestSurface : public QWidget,
                                 public KEPortValueComponentResponder,
                                 public KELayerPortBindingActions,
                                 public KECombinerCountActions {
  public:
    KEValueEditorTestSurface();
    ~KEValueEditorTestSurface() override;

    // Lines: "begin P/Q", "begin P/Q.S", "end P/Q", "next P/Q", "previous P/Q", "scrub P/Q", "unscrub P/Q",
    // "value P/Q TEXT" (TEXT: the value's stringValue, "none" for none), "label P/Q I",
    // "component P/Q I N TEXT" (the number and the whole vector), "bind P/Q", "badge".
    std::vector<std::string> log;
    // Values sent with either value action, in order.
    std::vector<KEValueRef> sent;

    // What the built components read from the context.
    KEGraphPropsRef props = KEValueHostProps(nullptr, {}, {}, nullptr);
    std::shared_ptr<KEPortValuesManager> manager = std::make_shared<KEPortValuesManager>();
    KEValueFormatterRef formatter = std::make_shared<KEValueFormatter>();
    KEEditorResponder responder = KEEditorResponder::Graph;

    // Builds the column (each row laid out at `rowSize`) with the props, manager and formatter in the
    // context; `make` builds the rows.
    void build(const std::function<std::vector<kelvo::quiltwork::QWComponentRef>()>& make,
               kelvo::quiltwork::QWSize rowSize = {160, 20});
    // A column of hosts for `ports` as a patch node shows them (the path's patch is `patch`).
    std::vector<std::shared_ptr<const KEPortValueHostComponent>>
    buildHosts(const std::vector<KEPortModelRef>& ports, std::uint64_t patch, bool isInput = true);
    // Mounts the column into this widget and runs the hosts' layout passes.
    void mount();
    // Runs the layout passes of the hosts (remounting their editors as asked).
    void layoutHosts();
    void unmount();

    const kelvo::quiltwork::QWComponentLayout& layout() const { return layout_; }

    // The editor a mounted host's controller shows, and its first field.
    static KEPortValueDynamicComponentRef editorOf(const KEPortValueHostComponent& host);
    static std::vector<KEEditableLabelButton*> fieldsOf(const KEPortValueHostComponent& host);

    void valueDidBeginEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                              std::uint64_t port) override;
    void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                     std::uint64_t port, std::uint64_t subport) override;
    void valueShouldEndEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                               std::uint64_t port) override;
    void valueShouldSelectNextPortInDirection(const kelvo::quiltwork::QWComponent*, bool forward,
                                              std::uint64_t patch, std::uint64_t port) override;
    void valueDidBeginScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                                std::uint64_t port) override;
    void valueDidEndScrubbing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                              std::uint64_t port) override;
    void valueComponentChanged(const kelvo::quiltwork::QWComponent*, const KEValueRef& value,
                               std::uint64_t patch, std::uint64_t port) override;
    void valueDidTapLabel(const kelvo::quiltwork::QWComponent*, std::uint64_t patch, std::uint64_t port,
                          std::int64_t index) override;
    void valueComponentChangedComponent(const kelvo::quiltwork::QWComponent*, double componentValue,
                                        const KEValueRef& value, std::uint64_t patch, std::uint64_t port,
                                        std::uint64_t componentIndex) override;
    void layerShouldAddPortBinding(const kelvo::quiltwork::QWComponent*, std::uint64_t layer,
                                   std::uint64_t port) override;
    void clickedCombinerCount(const kelvo::quiltwork::QWComponent&,
                              kelvo::quiltwork::QWGestureRecognizer&) override;

  private:
    kelvo::quiltwork::QWComponentScopeRootRef root_;
    kelvo::quiltwork::QWComponentRef tree_;
    kelvo::quiltwork::QWComponentLayout layout_;
    kelvo::quiltwork::QWMountedComponents mounted_;
};
