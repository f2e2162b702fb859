// Hostile media for the tests of media readers, which the renderer's and the editor's tests share (header
// only). For readers that must open nothing but the file given them: a loopback listener that counts the
// connections made to it, a watch that counts the opens of a file, and small playlists and manifests that
// name both. For image readers: a JPEG file with a scan repeated.

#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::viewforge::testing {

// A TCP listener on 127.0.0.1 at a port of the system's choice, which counts the connections made to it and
// closes each at once: a reader that connects fails rather than waits, and is counted.
class LoopbackListener {
  public:
    LoopbackListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd ready{socket_, POLLIN, 0};
                if (::poll(&ready, 1, 20) > 0) {
                    for (int each = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC); each >= 0;
                         each = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) {
                        ::close(each);
                        ++accepted_;
                    }
                }
            }
        });
    }
    ~LoopbackListener() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool listening() const { return port_ != 0; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // The connections accepted so far, with any the kernel has completed and not yet handed over.
    int accepted() {
        pollfd ready{socket_, POLLIN, 0};
        while (::poll(&ready, 1, 0) > 0) {
            ::usleep(1000);
        }
        return accepted_;
    }

  private:
    int socket_ = -1;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Counts the opens of one file from the moment it is made.
class OpenWatch {
  public:
    explicit OpenWatch(const std::filesystem::path& file) {
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) {
            watch_ = ::inotify_add_watch(inotify_, file.c_str(), IN_OPEN);
        }
    }
    ~OpenWatch() {
        if (inotify_ >= 0) {
            ::close(inotify_);
        }
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return watch_ >= 0; }
    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got = ::read(inotify_, buffer, sizeof buffer); got > 0;
             got = ::read(inotify_, buffer, sizeof buffer)) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->mask & IN_OPEN) {
                    ++opens_;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens_;
    }

  private:
    int inotify_ = -1;
    int watch_ = -1;
    int opens_ = 0;
};

struct NestedMediaFile {
    const char* name;
    std::string text;
};

// A DASH manifest and an HLS playlist (each as the ffmpeg demuxers recognise them by content), each once
// naming `url` and once `file` by a file URL.
inline std::vector<NestedMediaFile> nestedMediaFiles(const std::string& url, const std::filesystem::path& file) {
    const auto dash = [](const std::string& target) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT1S\"\n"
               "     minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
               " <Period><AdaptationSet mimeType=\"video/mp4\">\n"
               "  <Representation id=\"1\" bandwidth=\"100000\" width=\"64\" height=\"48\" codecs=\"mp4v.20.9\">\n"
               "   <BaseURL>" +
               target + "</BaseURL>\n  </Representation>\n </AdaptationSet></Period>\n</MPD>\n";
    };
    const auto hls = [](const std::string& target) {
        return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:3\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:3.0,\n" +
               target + "\n#EXT-X-ENDLIST\n";
    };
    const std::string fileURL = "file://" + file.string();
    return {{"DASH manifest naming a server", dash(url)},
            {"DASH manifest naming a file", dash(fileURL)},
            {"HLS playlist naming a server", hls(url)},
            {"HLS playlist naming a file", hls(fileURL)},
            {"HLS playlist naming a file by its path", hls(file.string())}};
}

// The JPEG file with its scan `scan` (counted from 0) and its coded data repeated to `times` copies in all.
inline std::vector<std::uint8_t> withJPEGScanRepeated(const std::vector<std::uint8_t>& jpeg, int scan, int times) {
    // Marker segments from the start of image on; a scan's coded data runs to the next marker that is
    // neither a stuffed zero nor a restart.
    std::size_t at = 2;
    int seen = 0;
    while (at + 3 < jpeg.size()) {
        const std::uint8_t marker = jpeg[at + 1];
        std::size_t end = at + 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (marker == 0xDA) {
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7))) {
                ++end;
            }
            if (seen++ == scan) {
                std::vector<std::uint8_t> repeated(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
                for (int copy = 1; copy < times; ++copy) {
                    repeated.insert(repeated.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                                    jpeg.begin() + static_cast<std::ptrdiff_t>(end));
                }
                repeated.insert(repeated.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
                return repeated;
            }
        }
        at = end;
    }
    return jpeg;
}

} // namespace kelvo::viewforge::testing
