#include "Quiltwork/build_component.h"

#include "Quiltwork/build_state.h"
#include "Quiltwork/component.h"

namespace kelvo::quiltwork {

namespace {

// Makes `build` the current build of the thread until it goes out of scope, exceptions included.
class CurrentBuild {
  public:
    explicit CurrentBuild(detail::BuildState& build) : build_(build) {
        build_.outer = detail::currentBuild();
        detail::setCurrentBuild(&build_);
    }
    ~CurrentBuild() { detail::setCurrentBuild(build_.outer); }
    CurrentBuild(const CurrentBuild&) = delete;
    CurrentBuild& operator=(const CurrentBuild&) = delete;

  private:
    detail::BuildState& build_;
};

} // namespace

QWBuildComponentResult QWBuildComponent(const QWComponentScopeRootRef& previousRoot,
                                        const QWPendingStateUpdates& pendingStateUpdates,
                                        const std::function<QWComponentRef()>& builder) {
    const QWComponentScopeRootRef root = previousRoot ? previousRoot : QWComponentScopeRoot::rootWithListener(nullptr);
    auto tree = std::make_shared<detail::ScopeNode>();

    detail::ScopeFrame rootFrame;
    rootFrame.previous = root->tree().get();
    rootFrame.next = tree.get();

    detail::BuildState build;
    build.updates = &pendingStateUpdates;
    build.listener = root->listenerLink();
    build.rootIdentifier = root->globalIdentifier();
    build.frames.push_back(&rootFrame);

    QWComponentRef component;
    {
        CurrentBuild current(build);
        if (builder) {
            component = builder();
        }
    }
    return {std::move(component), root->withTree(std::move(tree))};
}

} // namespace kelvo::quiltwork
