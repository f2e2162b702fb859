// KETabPageComponent: a bar of equally wide tab titles above a thin separator and, below it, the page of
// the selected tab. Pressing on a tab reports its index to the owner up the responder chain
// (tabComponentDidSelectTabAtIndex); the owner stores the index and rebuilds, as the component keeps no
// selection of its own. Main thread only.

#pragma once

#include "Quiltwork/composite_component.h"
#include "Quiltwork/gesture_recognizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KETabPageComponent;

struct KETabPageComponentChild {
    kelvo::quiltwork::QWComponentRef component{};
    std::string title;
};

// What owners of a tab page implement.
class KETabPageComponentOwner {
  public:
    virtual ~KETabPageComponentOwner() = default;
    virtual void tabComponentDidSelectTabAtIndex(const KETabPageComponent& component, std::uint64_t index) = 0;
};

// The gesture action of a tab, handled by the tab page around it.
class KETabPageTabActions {
  public:
    virtual ~KETabPageTabActions() = default;
    virtual void tabSelected(const kelvo::quiltwork::QWComponent& tab, kelvo::quiltwork::QWGestureRecognizer& recognizer) const = 0;
};

class KETabPageComponent : public kelvo::quiltwork::QWCompositeComponent, public KETabPageTabActions {
  public:
    // A selected index beyond the children selects no tab and shows no page.
    static std::shared_ptr<const KETabPageComponent> newWithView(kelvo::quiltwork::QWComponentViewConfiguration view,
                                                                 const std::vector<KETabPageComponentChild>& children,
                                                                 std::uint64_t selectedTabIndex);

    // Reads the tab's index from its view's tag and reports it to the owner, even for the selected tab.
    void tabSelected(const kelvo::quiltwork::QWComponent& tab, kelvo::quiltwork::QWGestureRecognizer& recognizer) const override;

    KETabPageComponent(kelvo::quiltwork::QWComponentViewConfiguration view, kelvo::quiltwork::QWComponentRef child);
};
