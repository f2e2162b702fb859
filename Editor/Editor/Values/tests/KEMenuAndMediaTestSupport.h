// What the tests of the dropdown, enum, layer reference and media editors share: ports, a surface at the
// end of the responder chain that records every editor action and media request, and a bench that builds
// an editor as its host would (the constructor, then the fields the host sets) and mounts it in the
// surface, keeping the scope state updates the editor sends for the next build.

#pragma once

#include "Values/KEMediaPreviewComponentResponder.h"
#include "Values/KEPortValueComponentResponder.h"
#include "Values/KEPortValueDynamicComponent.h"

#include "Model/KEEditorFocus.h"

#include "Dispatch/main_queue.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/mount.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvo::testing {

inline constexpr std::uint64_t kValuesTestPatch = 77;

inline KEPortModelRef valuesTestPort(std::uint64_t identifier, KEValueType type, KEValueSubtype subtype = 0,
                                     KEValueRef defaultValue = nullptr,
                                     KEPortEditorDataRef editorData = nullptr) {
    return KEPortModel::modelWithName(
        "port", identifier, 0, KETypeInfo::typeInfoWithType(type, subtype),
        defaultValue ? defaultValue : KEValue::defaultValueWithType(type, subtype), std::move(editorData));
}

// The surface: a widget at the end of the chain that logs what reaches it and answers the media questions.
class ValuesTestSurface : public QWidget,
                          public KEPortValueComponentResponder,
                          public KEMediaPreviewComponentResponder {
  public:
    void valueDidBeginEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t patch,
                              std::uint64_t port) override {
        log.push_back("begin " + std::to_string(patch) + "/" + std::to_string(port));
    }
    void valueDidBeginEditingSubport(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t,
                                     std::uint64_t) override {
        log.push_back("begin subport");
    }
    void valueShouldEndEditing(const kelvo::quiltwork::QWComponent*, std::uint64_t, std::uint64_t) override {
        log.push_back("end");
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
        log.push_back("value");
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

    std::vector<std::string> validFileExtensionsForMediaPreviewOfType(KEResourceType type) override {
        switch (type) {
        case KEResourceType::Image:
            return {"png", "jpg", "jpeg", "psd", "tiff", "tif"};
        case KEResourceType::Video:
            return {"mp4", "mov"};
        default:
            return {};
        }
    }
    std::vector<std::string> validPastedDataContentTypesForMediaPreview() override {
        return {"image/png", "image/jpeg", "image/tiff", "application/pdf"};
    }
    void mediaPreviewRemovedMediaForPort(std::uint64_t port) override {
        log.push_back("removed " + std::to_string(port));
    }
    void mediaPreviewWasUpdatedWithURL(const std::string& fileURL, std::uint64_t port) override {
        log.push_back("file " + fileURL + " " + std::to_string(port));
    }
    void mediaPreviewWasUpdatedWithData(const KEDataRef& data, const std::string& type,
                                        const std::string& fileName, std::uint64_t port) override {
        log.push_back("data " + type + " " + fileName + " " + std::to_string(data ? data->size() : 0) + " " +
                      std::to_string(port));
    }
    void mediaPreviewOfTypeWasDoubleClickedForPort(KEResourceType type, std::uint64_t port) override {
        log.push_back("picker " + std::to_string(static_cast<std::uint64_t>(type)) + " " +
                      std::to_string(port));
    }

    std::vector<std::string> log;
    std::vector<KEValueRef> sent;
};

// Clicks (or double-clicks) `widget` at `point` through its window, as the application's mouse events
// come, so that the gesture recognizers see them.
inline void valuesTestClick(QWidget* widget, QPoint point, bool doubleClick = false) {
    // A window shown just before becomes active on a later turn of the event loop, and its activation
    // closes any menu open by then: the click waits for it.
    if (!widget->window()->isActiveWindow()) {
        widget->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(widget->window());
    }
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = widget->mapTo(widget->window(), point);
    if (doubleClick) {
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
    }
    QCoreApplication::processEvents();
}

// Runs the main queue and the event loop until `done`, for a few seconds at most; whether it came.
inline bool valuesTestWaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(
        [&] {
            kelvo::dispatch::mainQueue().drain();
            QCoreApplication::processEvents();
            return done();
        },
        5000);
}

// The menu a click popped up inside `within` (it pops up on a later turn of the main queue), closed again;
// null when none popped up. An earlier menu, hidden, may still be there: the one looked for is shown.
inline QMenu* valuesTestPoppedMenu(QWidget* within) {
    QMenu* shown = nullptr;
    valuesTestWaitFor([&] {
        for (QMenu* menu : within->findChildren<QMenu*>()) {
            if (menu->isVisible()) {
                shown = menu;
                return true;
            }
        }
        return false;
    });
    if (shown != nullptr) {
        shown->hide();
    }
    return shown;
}

// Builds and mounts one editor at a fixed size in the surface, as its host would.
class ValuesTestBench : public kelvo::quiltwork::QWComponentStateListener {
  public:
    using Constructor =
        std::function<std::shared_ptr<KEPortValueDynamicComponent>(const KEPortValueEditorArguments&)>;

    explicit ValuesTestBench(ValuesTestSurface& surface) : surface_(surface) {
        surface_.resize(300, 100);
        surface_.show();
        surface_.activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(&surface_));
    }
    ~ValuesTestBench() override {
        kelvo::quiltwork::QWUnmountComponents(mounted_);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The editor for `arguments`, with the host's fields set, laid out in `size` and mounted; the state
    // updates sent since the last build are applied first.
    std::shared_ptr<const KEPortValueDynamicComponent> show(const Constructor& make,
                                                            const KEPortValueEditorArguments& arguments,
                                                            kelvo::quiltwork::QWSize size = {120, 20}) {
        std::shared_ptr<const KEPortValueDynamicComponent> editor;
        const kelvo::quiltwork::QWBuildComponentResult built =
            kelvo::quiltwork::QWBuildComponent(root_, pending_, [&]() -> kelvo::quiltwork::QWComponentRef {
                std::shared_ptr<KEPortValueDynamicComponent> made = make(arguments);
                if (made) {
                    made->setValue(arguments.value);
                    made->setEditing(arguments.editing);
                    made->setPort(arguments.port);
                    made->setPath(KEComponentIndexPath::pathWithResponder(
                        KEEditorResponder::Graph, kValuesTestPatch,
                        arguments.port ? arguments.port->identifier() : 0, arguments.isInput));
                    made->setBindingModel(arguments.bindingModel);
                }
                editor = made;
                return made;
            });
        pending_.clear();
        root_ = built.scopeRoot;
        if (!editor) {
            return nullptr;
        }
        const kelvo::quiltwork::QWComponentLayout layout =
            editor->layoutThatFits(kelvo::quiltwork::QWSizeRange::exact(size), {300, 100});
        mounted_ = kelvo::quiltwork::QWMountComponentLayout(layout, &surface_, mounted_, nullptr);
        return editor;
    }

    std::size_t pendingUpdates() const { return pending_.size(); }

    void componentScopeHandleWithIdentifier(kelvo::quiltwork::QWComponentScopeHandleIdentifier handle,
                                            kelvo::quiltwork::QWComponentScopeRootIdentifier,
                                            kelvo::quiltwork::QWComponentStateUpdate update,
                                            kelvo::quiltwork::QWStateUpdateMode) override {
        pending_.emplace(handle, std::move(update));
    }

  private:
    ValuesTestSurface& surface_;
    kelvo::quiltwork::QWComponentScopeRootRef root_ =
        kelvo::quiltwork::QWComponentScopeRoot::rootWithListener(this);
    kelvo::quiltwork::QWPendingStateUpdates pending_;
    kelvo::quiltwork::QWMountedComponents mounted_;
};

} // namespace kelvo::testing
