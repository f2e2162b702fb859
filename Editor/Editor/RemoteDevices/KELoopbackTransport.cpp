#include "RemoteDevices/KELoopbackTransport.h"

#include <charconv>

namespace {

std::optional<std::uint16_t> parsePort(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<std::vector<std::uint16_t>> KELoopbackTransport::parsePorts(std::string_view list) {
    std::vector<std::uint16_t> ports;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::optional<std::uint16_t> port = parsePort(list.substr(0, comma));
        if (!port) {
            return std::nullopt;
        }
        ports.push_back(*port);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return ports;
}

void KELoopbackTransport::start(EventHandler handler) {
    for (const std::uint16_t port : ports_) {
        handler(Event{Event::Kind::Attached, std::to_string(port), "Device on port " + std::to_string(port)});
    }
}

KEResult<int> KELoopbackTransport::connect(const std::string& identifier, std::uint32_t) {
    const std::optional<std::uint16_t> port = parsePort(identifier);
    if (!port) {
        return KEError{"com.orvanta.kelvo.remoteDevices", 2, "No loopback device " + identifier, {}};
    }
    return KEConnectToLoopback(*port);
}
