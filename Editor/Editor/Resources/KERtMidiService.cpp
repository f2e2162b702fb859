// The rtmidi form of the MIDI service: one rtmidi input per connected source, and a watcher thread that
// notices sources coming and going (rtmidi has no notification for them).

#include "Resources/KEMIDIController.h"

#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kClientName = "KEMIDIController";

class RtMidiService final : public KEMIDIService {
  public:
    ~RtMidiService() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (watcher_.joinable()) {
            watcher_.join();
        }
        inputs_.clear();
    }

    int createClient(const std::string&, std::function<void()> sourcesChanged) override {
        try {
            client_ = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, kClientName);
        } catch (const RtMidiError& error) {
            return static_cast<int>(error.getType()) + 1;
        }
        watcher_ = std::thread([this, sourcesChanged = std::move(sourcesChanged)] { watch(sourcesChanged); });
        return 0;
    }

    int createOutputPort(const std::string&) override {
        try {
            output_ = std::make_unique<RtMidiOut>(RtMidi::UNSPECIFIED, kClientName);
        } catch (const RtMidiError& error) {
            return static_cast<int>(error.getType()) + 1;
        }
        return 0;
    }

    int createInputPort(const std::string& name, Reader reader) override {
        inputPortName_ = name;
        reader_ = std::move(reader);
        return 0;
    }

    std::size_t sourceCount() override {
        std::lock_guard lock(clientMutex_);
        return client_ ? client_->getPortCount() : 0;
    }

    int connectSource(std::size_t index) override {
        try {
            auto input = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, kClientName);
            input->setCallback(&RtMidiService::received, this);
            input->openPort(static_cast<unsigned>(index), inputPortName_);
            if (index < inputs_.size()) {
                inputs_[index] = std::move(input);
            } else {
                inputs_.resize(index);
                inputs_.push_back(std::move(input));
            }
        } catch (const RtMidiError& error) {
            return static_cast<int>(error.getType()) + 1;
        }
        return 0;
    }

  private:
    static void received(double, std::vector<unsigned char>* message, void* context) {
        auto* self = static_cast<RtMidiService*>(context);
        if (message && self->reader_) {
            self->reader_({KEMIDIPacket(message->begin(), message->end())});
        }
    }

    void watch(const std::function<void()>& sourcesChanged) {
        std::size_t known = sourceCount();
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) {
            lock.unlock();
            const std::size_t count = sourceCount();
            if (count != known) {
                known = count;
                sourcesChanged();
            }
            lock.lock();
        }
    }

    std::mutex clientMutex_;
    std::unique_ptr<RtMidiIn> client_;
    std::unique_ptr<RtMidiOut> output_;
    std::string inputPortName_;
    Reader reader_;
    std::vector<std::unique_ptr<RtMidiIn>> inputs_; // main thread
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace

std::unique_ptr<KEMIDIService> KEMakeRtMidiService() {
    return std::make_unique<RtMidiService>();
}
