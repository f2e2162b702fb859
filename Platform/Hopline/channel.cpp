#include "Hopline/channel.h"

#include "Hopline/remote_device_protocol.h"

#include "Dispatch/serial_queue.h"
#include "Outcome/KELog.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvo::hopline {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `socket` is readable or the deadline passes: true when readable (or failed, which the read
// then reports).
bool waitReadable(int socket, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return true;
        }
    }
}

KEResult<void> readExactly(int socket, std::uint8_t* into, std::size_t count, Clock::time_point deadline) {
    std::size_t done = 0;
    while (done < count) {
        if (!waitReadable(socket, deadline)) {
            return KEError{
                KNFrameErrorDomain, KNFrameErrorTruncated, "The device did not answer in time", {}};
        }
        const ssize_t got = ::recv(socket, into + done, count - done, 0);
        if (got == 0) {
            return KEError{KNFrameErrorDomain, KNFrameErrorTruncated, "The device closed the connection", {}};
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return KEPosixError(errno, "Could not read from the device");
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

} // namespace

KNChannel::~KNChannel() = default;

KNSocketChannel::KNSocketChannel(int socket, Options options)
    : socket_(socket), options_(std::move(options)), lastSent_(Clock::now()),
      writeQueue_(std::make_unique<dispatch::SerialQueue>("com.orvanta.kelvo.hopline.write")) {}

KNSocketChannel::~KNSocketChannel() {
    close();
    if (reader_.joinable()) {
        if (reader_.get_id() == std::this_thread::get_id()) {
            reader_.detach();
        } else {
            reader_.join();
        }
    }
    writeQueue_.reset();
    ::close(socket_);
}

void KNSocketChannel::start() {
    std::lock_guard lock(mutex_);
    if (!reader_.joinable()) {
        reader_ = std::thread([this] { readLoop(); });
    }
}

void KNSocketChannel::sendFrame(std::uint32_t type, std::uint32_t tag, std::vector<std::uint8_t> payload) {
    {
        std::lock_guard lock(mutex_);
        if (!open_) {
            return;
        }
        lastSent_ = Clock::now();
    }
    writeQueue_->async([this, bytes = KNEncodeFrame(type, tag, payload)] { writeAll(bytes); });
}

void KNSocketChannel::writeAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The reader sees the end of the stream and reports the close.
            ::shutdown(socket_, SHUT_RDWR);
            return;
        }
        done += static_cast<std::size_t>(sent);
    }
}

void KNSocketChannel::setFrameHandler(std::uint32_t type, dispatch::Queue* queue, FrameHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[type] = Handler{queue, std::move(handler)};
    } else {
        handlers_.erase(type);
    }
}

void KNSocketChannel::setCloseHandler(const void* key, dispatch::Queue* queue, CloseHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        closeHandlers_[key] = CloseEntry{queue, std::move(handler)};
    } else {
        closeHandlers_.erase(key);
    }
}

void KNSocketChannel::close() {
    std::lock_guard lock(mutex_);
    if (open_) {
        open_ = false;
        closedHere_ = true;
        ::shutdown(socket_, SHUT_RDWR);
    }
}

bool KNSocketChannel::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void KNSocketChannel::deliver(KNFrame frame) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        const auto found = handlers_.find(frame.type);
        if (found == handlers_.end()) {
            return;
        }
        handler = found->second;
    }
    if (handler.queue != nullptr) {
        handler.queue->async(
            [function = std::move(handler.handler), frame = std::move(frame)] { function(frame); });
    } else {
        handler.handler(frame);
    }
}

void KNSocketChannel::readLoop() {
    KNFrameReader reader(options_.maxPayload);
    Clock::time_point lastHeard = Clock::now();
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::string reason;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now - lastHeard > options_.idleTimeout) {
            reason = "the other end stopped answering";
            break;
        }
        bool ping = false;
        {
            std::lock_guard lock(mutex_);
            if (!open_) {
                reason = "closed";
                break;
            }
            ping = now - lastSent_ >= options_.pingInterval;
        }
        if (ping) {
            sendFrame(KNFrameTypePing, 0, {});
        }
        pollfd entry{socket_, POLLIN, 0};
        const auto wait = std::min(options_.pingInterval, options_.idleTimeout);
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(wait.count(), 1)));
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            continue;
        }
        const ssize_t got = ready < 0 ? -1 : ::recv(socket_, buffer.data(), buffer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            const KEResult<void> end = reader.finish();
            reason = got < 0
                         ? std::string("read failed: ") + std::strerror(errno)
                         : (end ? std::string("the other end closed the connection") : end.error().message);
            break;
        }
        lastHeard = Clock::now();
        KEResult<std::vector<KNFrame>> frames =
            reader.read(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
        if (!frames) {
            reason = frames.error().message;
            break;
        }
        for (KNFrame& frame : frames.value()) {
            deliver(std::move(frame));
        }
    }
    finish(reason);
}

void KNSocketChannel::finish(const std::string& reason) {
    std::map<const void*, CloseEntry> handlers;
    bool closedHere = false;
    {
        std::lock_guard lock(mutex_);
        if (open_) {
            open_ = false;
            ::shutdown(socket_, SHUT_RDWR);
        }
        if (closeReported_) {
            return;
        }
        closeReported_ = true;
        closedHere = closedHere_;
        handlers = std::move(closeHandlers_);
        closeHandlers_.clear();
    }
    if (!closedHere) {
        KELog("The connection to " + options_.description + " ended: " + reason);
    }
    for (auto& [key, entry] : handlers) {
        if (entry.queue != nullptr) {
            entry.queue->async(std::move(entry.handler));
        } else {
            entry.handler();
        }
    }
}

KEResult<KNFrame> KNReadOneFrame(int socket, std::uint32_t maxPayload, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::uint8_t header[kKNFrameHeaderSize];
    if (KEResult<void> read = readExactly(socket, header, sizeof header, deadline); !read) {
        return read.error();
    }
    KNFrameReader reader(maxPayload);
    KEResult<std::vector<KNFrame>> frames = reader.read(header);
    if (!frames) {
        return frames.error();
    }
    if (!frames.value().empty()) {
        return std::move(frames.value().front());
    }
    // The reader has checked the length against the limit; the payload is read whole.
    const std::size_t length = std::size_t{header[8]} << 24 | std::size_t{header[9]} << 16 |
                               std::size_t{header[10]} << 8 | std::size_t{header[11]};
    std::vector<std::uint8_t> payload(length);
    if (KEResult<void> read = readExactly(socket, payload.data(), payload.size(), deadline); !read) {
        return read.error();
    }
    frames = reader.read(payload);
    if (!frames || frames.value().size() != 1) {
        return KEError{KNFrameErrorDomain, KNFrameErrorTruncated, "The device sent a broken frame", {}};
    }
    return std::move(frames.value().front());
}

} // namespace kelvo::hopline
