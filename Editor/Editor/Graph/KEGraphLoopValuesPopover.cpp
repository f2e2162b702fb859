#include "Graph/KEGraphLoopValuesPopover.h"

#include "Graph/KEPatchEditorViewController.h"

#include "EditorSurface/KEEditorUsageEvents.h"
#include "SharedViews/KEFonts.h"
#include "Values/KEValueFormatter.h"

#include "Quiltwork/qt_values.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {

constexpr int kWidth = 220;
constexpr int kHeight = 260;

} // namespace

KEGraphLoopValuesPopover::KEGraphLoopValuesPopover(KEPatchEditorViewController& surface) : surface_(surface) {}

KEGraphLoopValuesPopover::~KEGraphLoopValuesPopover() {
    if (popover_) {
        popover_->setDelegate(nullptr);
        delete popover_.data();
    }
}

KEPortList KEGraphLoopValuesPopover::loopPorts(const KEPatchModel& patch) {
    KEPortList ports;
    // Unnamed ports read as their side's default name, as on the node.
    for (const KEPortModelRef& port : patch.outputs()) {
        if (!port->isHidden()) {
            ports.push_back(port->modelWithDefaultOutputNameIfBlank());
        }
    }
    for (const KEPortModelRef& port : patch.inputs()) {
        if (!port->isHidden()) {
            ports.push_back(port->modelWithDefaultInputNameIfBlank());
        }
    }
    return ports;
}

std::vector<std::string> KEGraphLoopValuesPopover::rowsForValues(const std::vector<KEValueRef>& values,
                                                                 const KEPortModel& port) {
    std::vector<std::string> rows;
    rows.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string text =
            values[i] && port.typeInfo() ? KEValueFormatter::stringFromValue(*values[i], *port.typeInfo()) : "-";
        rows.push_back(std::to_string(i) + ": " + text);
    }
    return rows;
}

void KEGraphLoopValuesPopover::showForPatch(std::uint64_t identifier) {
    const KEPatchModelRef& current = surface_.currentPatch();
    const KEPatchModelRef patch = current ? current->findPatchWithIdentifier(identifier) : nullptr;
    const auto frame = surface_.editorView()->hostView()->snapshot()->frameOfPatch(identifier);
    KEPortList offered = patch ? loopPorts(*patch) : KEPortList{};
    if (!patch || !frame || offered.empty()) {
        return;
    }
    close();
    patch_ = identifier;
    offered_ = std::move(offered);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("loop-values"));
    content->setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* title = new QLabel(QString::fromStdString(patch->name()), content);
    title->setFont(kelvo::quiltwork::QWQtFont(KEFonts::oveLoopValuesPopoverTitleFont()));
    layout->addWidget(title);
    ports_ = new QComboBox(content);
    for (const KEPortModelRef& port : offered_) {
        ports_->addItem(QString::fromStdString(port->name()));
    }
    ports_->setVisible(offered_.size() > 1);
    layout->addWidget(ports_);
    list_ = new QListWidget(content);
    list_->setFont(kelvo::quiltwork::QWQtFont(KEFonts::oveLoopValuesPopoverItemFont()));
    layout->addWidget(list_, 1);
    QObject::connect(ports_, &QComboBox::currentIndexChanged, content, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < offered_.size()) {
            observePort(offered_[static_cast<std::size_t>(index)]->identifier());
        }
    });
    QObject::connect(list_, &QListWidget::currentRowChanged, content, [this](int row) {
        if (row >= 0 && surface_.editor()) {
            surface_.editor()->setVisibleLoopIndex(static_cast<std::uint64_t>(row));
        }
    });

    popover_ = new KEPopover(surface_.window());
    popover_->setDelegate(this);
    popover_->setContentViewController(content);
    observePort(offered_.front()->identifier());
    const QRect anchor(static_cast<int>(frame->origin.x), static_cast<int>(frame->origin.y),
                       static_cast<int>(frame->size.width), static_cast<int>(frame->size.height));
    popover_->showRelativeToRect(anchor, surface_.editorView()->canvas(), KERectEdge::minY);
    if (KEEditorControllerInterface* editor = surface_.editor(); editor && editor->usageEvents()) {
        editor->usageEvents()->track("patchPopoverOpened", KEEditorUsageEvents::patchProperties(*patch));
    }
}

void KEGraphLoopValuesPopover::observePort(std::uint64_t port) {
    port_ = port;
    if (surface_.editor()) {
        surface_.editor()->setVisibleLoopPort(port);
    }
    refreshRows(surface_.observedLoopValues());
}

void KEGraphLoopValuesPopover::refreshRows(const KEFullLoopValuesRef& values) {
    if (!popover_ || !list_) {
        return;
    }
    KEPortModelRef port;
    for (const KEPortModelRef& candidate : offered_) {
        if (candidate->identifier() == port_) {
            port = candidate;
        }
    }
    std::vector<std::string> rows;
    if (values && port) {
        if (const auto found = values->find(port_); found != values->end()) {
            rows = rowsForValues(found->second, *port);
        }
    }
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const std::string& row : rows) {
        list_->addItem(QString::fromStdString(row));
    }
    const KEGraphPropsRef& props = surface_.props();
    const std::uint64_t selected = props ? props->selectedLoopIndex() : 0;
    if (selected < rows.size()) {
        list_->setCurrentRow(static_cast<int>(selected));
    }
}

void KEGraphLoopValuesPopover::observedLoopValuesWillChange(const KEFullLoopValuesRef& values) {
    refreshRows(values);
}

void KEGraphLoopValuesPopover::currentPatchWillChange(const KEPatchModelRef& patch) {
    if (popover_ && (!patch || !patch->findPatchWithIdentifier(patch_))) {
        close();
    }
}

void KEGraphLoopValuesPopover::close() {
    if (popover_) {
        popover_->close();
    }
}

void KEGraphLoopValuesPopover::popoverDidClose(KEPopover& popover) {
    if (popover_ == &popover) {
        popover_ = nullptr;
        ports_ = nullptr;
        list_ = nullptr;
        patch_ = 0;
        port_ = 0;
        offered_.clear();
        if (surface_.editor()) {
            surface_.editor()->setVisibleLoopPort(0);
        }
    }
    popover.setDelegate(nullptr);
    popover.deleteLater();
}
