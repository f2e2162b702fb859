// KESystemPatchPreviewComponent: one patch of a system running live, for the system window. The component
// is a plain dark grey view; its controller runs, while that view is mounted, a whole evaluation chain of
// its own that no document shares: a private engine bridge (its own local engine and queues), one universe
// in it, a pair of connected in-process channels and a renderer that steps that universe and draws into an
// output view laid over the component's view.
//
// The engine is fed the shown patch wrapped in a root of its own (withRoot), after its resources and port
// values, and a generic device "patch-preview" of scale 2 whose screen is the component's laid-out size.
// Every layout sends the size again.
//
// Lifetime: the chain is made when the view is acquired and taken down when it is relinquished; a new
// acquisition makes a new engine and universe identifier, while the device, the resource manager and the
// cache folder stay with the controller. Updates that arrive without an engine feed nothing (there is no
// engine whose upload could ever answer), and a universe that comes into being after its chain was taken
// down is ignored.
//
// Main thread only.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Viewer/KEDeviceInfo.h"

#include "Quiltwork/component.h"
#include "Quiltwork/component_controller.h"
#include "Quiltwork/drawing_values.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class KEEngineBridge;
class KEResourceManager;

namespace kelvo {
class BasicMessageChannel;
namespace dispatch {
class SerialQueue;
}
namespace viewforge {
class KRRenderer;
class KRRendererEngineBridge;
} // namespace viewforge
} // namespace kelvo

class KESystemPatchPreviewOutputView;

class KESystemPatchPreviewComponent final : public kelvo::quiltwork::QWComponent {
  public:
    // Made in a scope of its own class, so that it gets a KESystemPatchPreviewComponentController.
    static std::shared_ptr<const KESystemPatchPreviewComponent>
    newWithSelectedPatch(KEPatchAndValuesModelRef model, kelvo::quiltwork::QWColor backgroundColor,
                         kelvo::quiltwork::QWComponentSize size);

    const KEPatchAndValuesModelRef& model() const { return model_; }
    const kelvo::quiltwork::QWColor& backgroundColor() const { return backgroundColor_; }

    // The plain layout; its size then goes to the controller's device and renderer.
    using QWComponent::computeLayoutThatFits;
    kelvo::quiltwork::QWComponentLayout computeLayoutThatFits(const kelvo::quiltwork::QWSizeRange& constrainedSize) const override;
    std::shared_ptr<kelvo::quiltwork::QWComponentController> newController() const override;

    KESystemPatchPreviewComponent(kelvo::quiltwork::QWComponentViewConfiguration view,
                                  kelvo::quiltwork::QWComponentSize size, KEPatchAndValuesModelRef model,
                                  kelvo::quiltwork::QWColor backgroundColor);

  private:
    KEPatchAndValuesModelRef model_;
    kelvo::quiltwork::QWColor backgroundColor_;
};

class KESystemPatchPreviewComponentController final : public kelvo::quiltwork::QWComponentController {
  public:
    KESystemPatchPreviewComponentController();
    ~KESystemPatchPreviewComponentController() override;

    void componentDidAcquireView() override;   // set-up
    void didUpdateComponent() override;         // feeding
    void componentWillRelinquishView() override; // tear-down

    // Sends a device of that screen size (points) to the engine and the renderer; without a device yet
    // (before the first set-up) nothing happens.
    void updateDeviceAndRendererWithSize(kelvo::quiltwork::QWSize size);

    // The root that the engine runs: a patch "Root" holding `patch` as its only subpatch and only layer,
    // under one identifier shared by every preview of the process. None for no patch.
    static KEPatchModelRef withRoot(const KEPatchModelRef& patch);

    // A folder of its own in the temporary folder, made on first use; the same for the controller's life.
    const std::string& cacheDirectoryURL();
    void setCacheDirectoryURL(std::string url);

    void stopRunning();
    // The renderer's picture, laid over the component's view; null while no renderer runs.
    QWidget* outputView() const;

    const KEDeviceInfoRef& device() const { return device_; }
    const std::shared_ptr<KEEngineBridge>& editorEngineBridge() const { return editorEngineBridge_; }
    const std::shared_ptr<KEResourceManager>& resourceManager() const { return resourceManager_; }
    std::uint64_t universeIdentifier() const { return universeIdentifier_; }
    kelvo::viewforge::KRRenderer* renderer() const { return renderer_.get(); }

  private:
    std::shared_ptr<const KESystemPatchPreviewComponent> previewComponent() const;
    kelvo::quiltwork::QWSize mountedViewSize() const;
    void createDevice();
    void createUniverse();
    void createRenderBridge();
    void createRenderer();
    void disposeEngine();

    KEDeviceInfoRef device_;
    std::shared_ptr<KEEngineBridge> editorEngineBridge_;
    std::unique_ptr<kelvo::dispatch::SerialQueue> resourceQueue_;
    std::shared_ptr<KEResourceManager> resourceManager_;
    std::uint64_t universeIdentifier_ = 0;
    std::shared_ptr<kelvo::BasicMessageChannel> localEngineChannel_;
    std::shared_ptr<kelvo::BasicMessageChannel> localRendererChannel_;
    std::shared_ptr<kelvo::viewforge::KRRendererEngineBridge> renderEngineBridge_;
    std::unique_ptr<kelvo::viewforge::KRRenderer> renderer_;
    QPointer<KESystemPatchPreviewOutputView> outputView_;
    std::optional<std::string> cacheDirectoryURL_;
    // One per set-up: the universe callback holds it weakly, so a callback whose chain was taken down (or
    // whose controller is gone) finds nothing and does nothing.
    std::shared_ptr<KESystemPatchPreviewComponentController*> setUp_;
};
