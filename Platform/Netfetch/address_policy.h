// Which hosts a transfer may connect to. Addresses a document names are outside input: a composition
// that loads an address on this machine or on the local network could read services never meant for it,
// so loopback, private, link-local and unspecified addresses are refused unless the user lists them. The
// check is made on the address being connected to, after name resolution and on every redirect, so no
// host name can lead around it.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace kelvo::netfetch {

// An IPv4 or IPv6 address; IPv4 addresses are kept in their 4 bytes.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{}; // the first 4 for IPv4

    // The address of an AF_INET or AF_INET6 socket address of `length` bytes; nothing for another family
    // or a short length.
    static std::optional<IpAddress> fromSocketAddress(const sockaddr* address, std::size_t length);
    // A numeric address ("10.0.0.1", "::1", "fe80::1"); nothing for anything else.
    static std::optional<IpAddress> parse(std::string_view text);
    // The numeric text.
    std::string text() const;
    // The IPv4 address an IPv6 address carries in the IPv4-mapped form (::ffff:a.b.c.d); nothing otherwise.
    std::optional<IpAddress> mappedIpv4() const;

    bool operator==(const IpAddress&) const = default;
};

// Loopback (127.0.0.0/8, ::1), private (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, the shared
// 100.64.0.0/10, fc00::/7, fec0::/10), link-local (169.254.0.0/16, fe80::/10) or unspecified (0.0.0.0/8,
// ::), directly or in IPv4-mapped form.
bool isLocalAddress(const IpAddress& address);

// An address with a prefix length: "10.0.0.0/8", "::1/128", or a lone address for exactly that address.
class AddressRange {
  public:
    // Nothing for text that is no such range (a host name included) or whose prefix exceeds the family's
    // bits.
    static std::optional<AddressRange> parse(std::string_view text);
    // Same family and the first prefix bits agree; an IPv4-mapped IPv6 address is matched as IPv4.
    bool contains(const IpAddress& address) const;

  private:
    IpAddress base_;
    int prefix_ = 0;
};

} // namespace kelvo::netfetch
