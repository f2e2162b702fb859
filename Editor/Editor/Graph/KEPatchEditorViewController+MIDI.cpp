// The graph surface's MIDI: mapped controllers drive their ports, and learning maps the next unmapped one.

#include "Graph/KEPatchEditorViewController.h"

#include "Model/KEValue.h"
#include "Resources/KEMIDIController.h"

#include <QPointer>

#include <set>

// Held by the controller, which may outlive the surface: it reaches the surface only while it exists.
class KEPatchEditorViewController::MIDIObserver final : public KEMIDIControllerObserver {
  public:
    explicit MIDIObserver(KEPatchEditorViewController* surface) : surface_(surface) {}

    void knownMIDIChanged(float value, std::uint64_t port) override {
        if (surface_ && surface_->editor()) {
            surface_->editor()->setValue(KEValue::valueWithFloat(value), port);
        }
    }
    void unknownMIDIRecieved(std::int8_t controlNumber) override {
        if (!surface_ || !surface_->midiLearning_ || !surface_->midi_) {
            return;
        }
        const KEEditorFocusRef& focus = surface_->focus();
        if (!focus || focus->selectedPort() == 0) {
            return;
        }
        surface_->midi_->associateMIDIControlNumber(controlNumber, focus->selectedPort());
        surface_->midiLearning_ = false;
    }

  private:
    QPointer<KEPatchEditorViewController> surface_;
};

void KEPatchEditorViewController::documentIsReadyForInteraction() {
    if (!midi_) {
        setMIDIController(KEMIDIController::create());
    }
}

void KEPatchEditorViewController::setMIDIController(std::shared_ptr<KEMIDIController> controller) {
    if (midi_ && midiObserver_) {
        midi_->removeObserver(midiObserver_.get());
    }
    midi_ = std::move(controller);
    midiObserver_.reset();
    if (midi_) {
        midiObserver_ = std::make_shared<MIDIObserver>(this);
        midi_->addObserver(midiObserver_);
    }
}

void KEPatchEditorViewController::rootWillChange(const KEPatchModelRef& root) {
    if (!midi_ || midi_->midiMappings().empty()) {
        return;
    }
    std::set<std::uint64_t> present;
    if (root) {
        for (const KEPatchModelRef& patch : root->recursiveSubpatchesPassingTest([](const KEPatchModel&) { return true; })) {
            for (const KEPortList* ports : {&patch->inputs(), &patch->outputs()}) {
                for (const KEPortModelRef& port : *ports) {
                    present.insert(port->identifier());
                }
            }
        }
    }
    std::set<std::uint64_t> gone;
    for (const auto& [port, controlNumber] : midi_->midiMappings()) {
        if (!present.contains(port)) {
            gone.insert(port);
        }
    }
    if (!gone.empty()) {
        midi_->forgetPorts(gone);
    }
}
