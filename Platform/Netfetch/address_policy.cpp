#include "Netfetch/address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>

namespace kelvo::netfetch {

namespace {

// The first `bits` bits of both byte arrays agree.
bool samePrefix(const std::uint8_t* a, const std::uint8_t* b, int bits) {
    const int whole = bits / 8;
    if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0) {
        return false;
    }
    const int rest = bits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

struct Block {
    std::array<std::uint8_t, 16> bytes;
    int prefix;
};

constexpr Block kLocalIpv4[] = {
    {{0, 0, 0, 0}, 8},       // this network: connecting to it reaches this machine
    {{10, 0, 0, 0}, 8},      // private
    {{100, 64, 0, 0}, 10},   // shared address space behind carrier NAT
    {{127, 0, 0, 0}, 8},     // loopback
    {{169, 254, 0, 0}, 16},  // link-local
    {{172, 16, 0, 0}, 12},   // private
    {{192, 168, 0, 0}, 16},  // private
};

constexpr Block kLocalIpv6[] = {
    {{}, 128},                 // unspecified
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128}, // loopback
    {{0xFC}, 7},               // unique local
    {{0xFE, 0x80}, 10},        // link-local
    {{0xFE, 0xC0}, 10},        // site-local, the older private block
};

} // namespace

std::optional<IpAddress> IpAddress::fromSocketAddress(const sockaddr* address, std::size_t length) {
    if (address == nullptr || length < sizeof(sa_family_t)) {
        return std::nullopt;
    }
    IpAddress result;
    if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        std::memcpy(result.bytes.data(), &in.sin_addr, 4);
        return result;
    }
    if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        result.v6 = true;
        std::memcpy(result.bytes.data(), &in6.sin6_addr, 16);
        return result;
    }
    return std::nullopt;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    // inet_pton wants a terminated string; anything longer than an address is none.
    char buffer[INET6_ADDRSTRLEN + 1] = {};
    if (text.empty() || text.size() >= sizeof buffer) {
        return std::nullopt;
    }
    std::memcpy(buffer, text.data(), text.size());
    IpAddress result;
    if (inet_pton(AF_INET, buffer, result.bytes.data()) == 1) {
        return result;
    }
    if (inet_pton(AF_INET6, buffer, result.bytes.data()) == 1) {
        result.v6 = true;
        return result;
    }
    return std::nullopt;
}

std::string IpAddress::text() const {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer) == nullptr) {
        return "?";
    }
    return buffer;
}

std::optional<IpAddress> IpAddress::mappedIpv4() const {
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (!v6 || std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) != 0) {
        return std::nullopt;
    }
    IpAddress result;
    std::memcpy(result.bytes.data(), bytes.data() + 12, 4);
    return result;
}

bool isLocalAddress(const IpAddress& address) {
    if (const std::optional<IpAddress> mapped = address.mappedIpv4()) {
        return isLocalAddress(*mapped);
    }
    if (!address.v6) {
        for (const Block& block : kLocalIpv4) {
            if (samePrefix(address.bytes.data(), block.bytes.data(), block.prefix)) {
                return true;
            }
        }
        return false;
    }
    for (const Block& block : kLocalIpv6) {
        if (samePrefix(address.bytes.data(), block.bytes.data(), block.prefix)) {
            return true;
        }
    }
    return false;
}

std::optional<AddressRange> AddressRange::parse(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::optional<IpAddress> base = IpAddress::parse(text.substr(0, slash));
    if (!base) {
        return std::nullopt;
    }
    const int bits = base->v6 ? 128 : 32;
    int prefix = bits;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, prefix);
        if (digits.empty() || error != std::errc() || stop != end || prefix < 0 || prefix > bits) {
            return std::nullopt;
        }
    }
    AddressRange range;
    range.base_ = *base;
    range.prefix_ = prefix;
    // Written in the IPv4-mapped form, a range means the IPv4 addresses, as contains() compares them.
    if (const std::optional<IpAddress> mapped = base->mappedIpv4(); mapped && prefix >= 96) {
        range.base_ = *mapped;
        range.prefix_ = prefix - 96;
    }
    return range;
}

bool AddressRange::contains(const IpAddress& address) const {
    const IpAddress candidate = address.mappedIpv4().value_or(address);
    return candidate.v6 == base_.v6 && samePrefix(candidate.bytes.data(), base_.bytes.data(), prefix_);
}

} // namespace kelvo::netfetch
