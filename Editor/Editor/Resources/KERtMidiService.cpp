// The rtmidi form of the MIDI service: one rtmidi input per connected source, and a watcher thread that
// notices sources coming and going (rtmidi has no notification for them).
//
// Both ALSA and rtmidi print their errors on standard error themselves. ALSA's go to the program's log
// instead, and rtmidi is asked for a client only once the ALSA sequencer is known to open (a machine
// without one, such as a server or a container, is common and no fault of the user's).

#include "Resources/KEMIDIController.h"

#include "Outcome/KELog.h"

#include <alsa/asoundlib.h>
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kClientName = "KEMIDIController";
// The status of a sequencer that does not open, after rtmidi's own error types (offset by one).
constexpr int kNoSequencer = static_cast<int>(RtMidiError::DRIVER_ERROR) + 1;

__attribute__((format(printf, 5, 6))) void alsaError(const char* file, int line, const char* function, int error,
                                                      const char* format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::string text = std::string("ALSA: ") + message + " (" + (function ? function : "") + " in " +
                       (file ? file : "") + ":" + std::to_string(line) + ")";
    if (error != 0) {
        text += ": " + std::string(snd_strerror(error));
    }
    KELog(text);
}

// Whether the ALSA sequencer opens, which rtmidi's client needs; ALSA's error printing goes to the log from
// here on.
bool sequencerOpens() {
    static std::once_flag handler;
    std::call_once(handler, [] { snd_lib_error_set_handler(alsaError); });
    snd_seq_t* sequencer = nullptr;
    if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        return false;
    }
    snd_seq_close(sequencer);
    return true;
}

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
        if (!sequencerOpens()) {
            return kNoSequencer;
        }
        try {
            client_ = std::make_unique<RtMidiIn>(RtMidi::UNSPECIFIED, kClientName);
        } catch (const RtMidiError& error) {
            return static_cast<int>(error.getType()) + 1;
        }
        watcher_ = std::thread([this, sourcesChanged = std::move(sourcesChanged)] { watch(sourcesChanged); });
        return 0;
    }

    int createOutputPort(const std::string&) override {
        if (!sequencerOpens()) {
            return kNoSequencer;
        }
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
