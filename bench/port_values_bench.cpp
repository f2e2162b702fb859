// Port value hosts receiving live values: 1,000 hosts mounted on one surface, each frame a new set of values
// for their ports goes through the surface's values manager; the frame's work is the manager telling the
// observers and, in the hosts' layout passes, each editor whose value changed showing it in place (its
// field's text). Stand-in editors (a one-line text field each) stand for the real ones; the real text field
// takes numbers, and the real vector editor (rebuilt and remounted for every new vector) positions.
//
// Then the versions of a document's values themselves (KEPortValues), at the sizes of documents of 400 and
// 4,000 layers (about 20 values a layer): one value written and the old version let go, as the model
// controller and the editor do for each value a drag writes, with the caches warm or emptied first (in the
// editor, other work runs between two writes; 100 values give what emptied caches cost at any size); a frame
// of observed values merged; two versions that differ in one value compared; every entry walked; ports looked
// up.

#include "offscreen_application.h"

#include "Values/KEPortValueHostComponent.h"
#include "Values/KETextAndVectorValueEditors.h"

#include "GraphCore/KEGraphProps.h"

#include "KEStandInValueEditors.h"

#include "Quiltwork/build_component.h"
#include "Quiltwork/component_context.h"
#include "Quiltwork/mount.h"

#include "Model/KEPortValues.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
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

// Ports 10, 13, 16, ... (`count` of them), each with a value object of its own.
KEPortValues documentValues(std::int64_t count) {
    // Counts of shared objects are atomic once a process has started a thread, as the editor has.
    std::thread([] {}).join();
    KEValuesMap values;
    for (std::int64_t i = 0; i < count; ++i) {
        values.emplace(10 + 3 * static_cast<std::uint64_t>(i),
                       KEValue::valueWithFloat(static_cast<double>(i)));
    }
    return KEPortValues(values);
}

std::uint64_t documentPort(std::int64_t index) {
    return 10 + 3 * static_cast<std::uint64_t>(index);
}

// Reads enough memory to push what the last write touched out of the caches.
void emptyCaches() {
    static std::vector<std::uint64_t> lines(std::size_t{48} << 20 >> 3);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < lines.size(); i += 8) {
        sum += lines[i]++;
    }
    benchmark::DoNotOptimize(sum);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Args: the entries; 1 to empty the caches before each write and before the release. The time is the whole of
// making the new version and letting the old one go; the counters split it.
void BM_PortValuesWriteOne(benchmark::State& state) {
    const std::int64_t entries = state.range(0);
    const bool cold = state.range(1) != 0;
    KEPortValues values = documentValues(entries);
    const KEValueRef written[2] = {KEValue::valueWithFloat(-1), KEValue::valueWithFloat(-2)};
    std::mt19937 random(7);
    double make = 0, release = 0;
    std::size_t turn = 0;
    for (auto _ : state) {
        // A drag writes one port over and over; which one is of no matter but for the caches.
        const std::uint64_t port = documentPort(static_cast<std::int64_t>(random() % entries));
        if (cold) {
            emptyCaches();
        }
        auto start = std::chrono::steady_clock::now();
        KEPortValues next = values.withValue(port, written[turn++ % 2]);
        const double made = secondsSince(start);
        // The old version is let go later, after other work (and on another thread).
        if (cold) {
            emptyCaches();
        }
        start = std::chrono::steady_clock::now();
        values = std::move(next);
        const double released = secondsSince(start);
        state.SetIterationTime(made + released);
        make += made;
        release += released;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["make_us"] = make / iterations * 1e6;
    state.counters["release_us"] = release / iterations * 1e6;
}
BENCHMARK(BM_PortValuesWriteOne)
    ->ArgsProduct({{8000, 80000}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PortValuesWriteOne)
    ->ArgsProduct({{100, 8000, 80000}, {1}})
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Args: the entries; the observed values of a frame, spread over the document, every one changed.
void BM_PortValuesWriteFrame(benchmark::State& state) {
    const std::int64_t entries = state.range(0);
    KEPortValues values = documentValues(entries);
    std::vector<std::uint64_t> ports;
    for (std::int64_t i = 0; i < state.range(1); ++i) {
        ports.push_back(documentPort(i * entries / state.range(1)));
    }
    const KEValueRef written[2] = {KEValue::valueWithFloat(-1), KEValue::valueWithFloat(-2)};
    std::size_t turn = 0;
    for (auto _ : state) {
        std::vector<KEPortValues::Change> changes;
        changes.reserve(ports.size());
        const KEValueRef& value = written[turn++ % 2];
        for (const std::uint64_t port : ports) {
            changes.push_back({port, value, false});
        }
        values = values.withChanges(std::move(changes));
    }
}
BENCHMARK(BM_PortValuesWriteFrame)->Args({80000, 1000})->Args({80000, 20})->Unit(benchmark::kMicrosecond);

void BM_PortValuesCompareOneChanged(benchmark::State& state) {
    const KEPortValues values = documentValues(state.range(0));
    const KEPortValues changed =
        values.withValue(documentPort(state.range(0) / 2), KEValue::valueWithFloat(-1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(values == changed);
        benchmark::DoNotOptimize(KEPortValues::isEqual(values, changed));
    }
}
BENCHMARK(BM_PortValuesCompareOneChanged)->Arg(80000)->Unit(benchmark::kMicrosecond);

// Forwards then backwards; the counter gives nanoseconds per step.
void BM_PortValuesWalk(benchmark::State& state) {
    const KEPortValues values = documentValues(state.range(0));
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& entry : values) {
            sum += entry.first;
        }
        for (auto entry = values.end(); entry != values.begin();) {
            sum += (--entry)->first;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(2 * state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PortValuesWalk)->Arg(80000)->Unit(benchmark::kMicrosecond);

// 1,000 ports looked up, most of them there.
void BM_PortValuesFind(benchmark::State& state) {
    const std::int64_t entries = state.range(0);
    const KEPortValues values = documentValues(entries);
    std::mt19937 random(11);
    std::vector<std::uint64_t> ports;
    for (int i = 0; i < 1000; ++i) {
        ports.push_back(10 + random() % (3 * static_cast<std::uint64_t>(entries)));
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::uint64_t port : ports) {
            found += values.find(port) != values.end() ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PortValuesFind)->Arg(80000)->Unit(benchmark::kMicrosecond);

} // namespace
