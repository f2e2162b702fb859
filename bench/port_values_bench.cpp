// Port value hosts receiving live values: 1,000 hosts mounted on one surface, each frame a new set of values
// for their ports goes through the surface's values manager; the frame's work is the manager telling the
// observers and, in the hosts' layout passes, each editor whose value changed showing it in place (its
// field's text). Stand-in editors (a one-line text field each) stand for the real ones; the real text field
// takes numbers, and the real vector editor (rebuilt and remounted for every new vector) positions.

#include "offscreen_application.h"

#include "Values/KEPortValueHostComponent.h"
#include "Values/KETextAndVectorValueEditors.h"

#include "GraphCore/KEGraphProps.h"

#include "KEStandInValueEditors.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

using namespace kelvo::quiltwork;

namespace {

constexpr int kHosts = 1000;
constexpr int kColumns = 10;

QApplication& application() {
    return kelvo::bench::offscreenApplication("port_values_bench");
}

// Hosts on a grid of kColumns columns, 100 by 20 points each.
class Grid : public QWComponent {
  public:
    explicit Grid(std::vector<QWComponentRef> hosts) : QWComponent({}, {}), hosts_(std::move(hosts)) {}
    using QWComponent::computeLayoutThatFits;
    QWComponentLayout computeLayoutThatFits(const QWSizeRange& range) const override {
        std::vector<QWComponentLayoutChild> children;
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            const QWPoint at{static_cast<double>(i % kColumns) * 100, static_cast<double>(i / kColumns) * 20};
            children.push_back({at, hosts_[i]->layoutThatFits(QWSizeRange::exact({100, 20}), {100, 20})});
        }
        return QWComponentLayout(self(), range.max, std::move(children));
    }

  private:
    std::vector<QWComponentRef> hosts_;
};

// Which editors the hosts show.
enum class Editors { StandIn, TextField, Vector };

class Surface {
  public:
    explicit Surface(Editors editors = Editors::StandIn)
        : type_(editors == Editors::Vector ? KEValueType::Vec2 : KEValueType::Float) {
        if (editors == Editors::StandIn) {
            KEInstallStandInValueEditors();
        } else {
            KEInstallTextAndVectorValueEditors();
        }
        window_.resize(kColumns * 100, kHosts / kColumns * 20);
        const QWBuildComponentResult built = QWBuildComponent(nullptr, {}, [&]() -> QWComponentRef {
            QWComponentContext<KEPortValuesManager> manager(manager_);
            QWComponentContext<KEValueFormatter> formatter(formatter_);
            std::vector<QWComponentRef> hosts;
            for (int i = 0; i < kHosts; ++i) {
                const std::uint64_t identifier = static_cast<std::uint64_t>(i) + 1;
                const KEPortModelRef port =
                    KEPortModel::modelWithName("p", identifier, 0, KETypeInfo::typeInfoWithType(type_),
                                               KEValue::defaultValueWithType(type_, 0), nullptr);
                QWComponentContext<const KEComponentIndexPath> path(
                    KEComponentIndexPath::pathWithResponder(KEEditorResponder::Graph, 1, identifier, true));
                hosts.push_back(
                    KEPortValueHostComponent::newForPatchWithPort(port, true, {}, KEPatchColorDefault));
            }
            return QWComponentRef(new Grid(std::move(hosts)));
        });
        const QWSize size{static_cast<double>(window_.width()), static_cast<double>(window_.height())};
        mounted_ = QWMountComponentLayout(built.component->layoutThatFits(QWSizeRange::exact(size), size),
                                          &window_, {}, nullptr);
        component_ = built.component;
        QCoreApplication::sendPostedEvents();
    }
    ~Surface() {
        QWUnmountComponents(mounted_);
        KEUninstallValueEditors();
    }

    // The values of one frame: `changed` of the ports get a new number, the others keep the last frame's.
    KEValuesMap frame(int number, int changed) {
        for (int i = 0; i < kHosts; ++i) {
            if (i < changed || !last_[static_cast<std::uint64_t>(i) + 1]) {
                const double x = number * 0.25 + i;
                last_[static_cast<std::uint64_t>(i) + 1] = type_ == KEValueType::Vec2
                                                               ? KEValue::valueWithFloatVec2({x, -x})
                                                               : KEValue::valueWithFloat(x);
            }
        }
        return last_;
    }

    // One frame: the manager tells the observers, and the hosts' layout passes remount what changed.
    void update(KEValuesMap values) {
        manager_->updateWithPortValues(std::move(values));
        QCoreApplication::sendPostedEvents();
    }

  private:
    QApplication& application_ = application(); // before any widget
    KEValueType type_;
    QWidget window_;
    std::shared_ptr<KEPortValuesManager> manager_ = std::make_shared<KEPortValuesManager>();
    KEValueFormatterRef formatter_ = std::make_shared<KEValueFormatter>();
    QWComponentRef component_;
    QWMountedComponents mounted_;
    KEValuesMap last_;
};

// Arg: how many of the 1,000 ports get a new value each frame.
void liveValuesFrame(benchmark::State& state, Editors editors) {
    Surface surface(editors);
    const int changed = static_cast<int>(state.range(0));
    constexpr int kFrames = 64;
    std::vector<KEValuesMap> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(surface.frame(i, changed));
    }
    int frame = 0;
    for (auto _ : state) {
        surface.update(frames[static_cast<std::size_t>(frame++ % kFrames)]);
    }
    state.counters["hosts"] = kHosts;
}

void BM_LiveValuesFrame(benchmark::State& state) {
    liveValuesFrame(state, Editors::StandIn);
}
void BM_LiveValuesFrameTextFields(benchmark::State& state) {
    liveValuesFrame(state, Editors::TextField);
}
void BM_LiveValuesFrameVectors(benchmark::State& state) {
    liveValuesFrame(state, Editors::Vector);
}
BENCHMARK(BM_LiveValuesFrame)->Arg(1000)->Arg(100)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveValuesFrameTextFields)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveValuesFrameVectors)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
