#include "Netfetch/address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kelvo::netfetch {
namespace {

struct AddressRow {
    const char* address;
    bool local;
};

TEST(IsLocalAddress, RefusesLoopbackPrivateLinkLocalAndUnspecifiedInEveryForm) {
    const AddressRow rows[] = {
        {"127.0.0.1", true},       {"127.255.255.254", true}, {"10.0.0.1", true},
        {"172.16.0.1", true},      {"172.31.255.255", true},  {"172.32.0.1", false},
        {"172.15.255.255", false}, {"192.168.1.1", true},     {"192.169.0.1", false},
        {"169.254.169.254", true}, {"100.64.0.1", true},      {"100.128.0.1", false},
        {"0.0.0.0", true},         {"8.8.8.8", false},        {"93.184.216.34", false},
        {"::1", true},             {"::", true},              {"fe80::1", true},
        {"febf::1", true},         {"fec0::1", true},         {"fd12:3456::1", true},
        {"fc00::1", true},         {"2001:db8::1", false},    {"2606:4700::1111", false},
        {"::ffff:127.0.0.1", true}, {"::ffff:10.1.2.3", true}, {"::ffff:8.8.8.8", false},
    };
    for (const AddressRow& row : rows) {
        const std::optional<IpAddress> address = IpAddress::parse(row.address);
        ASSERT_TRUE(address) << row.address;
        EXPECT_EQ(isLocalAddress(*address), row.local) << row.address;
    }
}

TEST(IpAddress, ParsesOnlyNumericAddressesAndPrintsThemBack) {
    for (const char* text : {"127.0.0.1", "10.20.30.40", "::1", "fe80::1"}) {
        const std::optional<IpAddress> address = IpAddress::parse(text);
        ASSERT_TRUE(address) << text;
        EXPECT_EQ(address->text(), text);
    }
    for (const char* text : {"", "localhost", "example.com", "1.2.3", "256.1.1.1", "10.0.0.1 ", "::g",
                             "10.0.0.0/8"}) {
        EXPECT_FALSE(IpAddress::parse(text)) << text;
    }
}

TEST(IpAddress, ReadsSocketAddressesOfBothFamiliesAndRefusesShortOnes) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.0.7", &in.sin_addr);
    const std::optional<IpAddress> v4 = IpAddress::fromSocketAddress(reinterpret_cast<sockaddr*>(&in), sizeof in);
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->text(), "192.168.0.7");
    EXPECT_FALSE(IpAddress::fromSocketAddress(reinterpret_cast<sockaddr*>(&in), sizeof in - 1));

    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "fe80::2", &in6.sin6_addr);
    const std::optional<IpAddress> v6 =
        IpAddress::fromSocketAddress(reinterpret_cast<sockaddr*>(&in6), sizeof in6);
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->text(), "fe80::2");
    EXPECT_FALSE(IpAddress::fromSocketAddress(reinterpret_cast<sockaddr*>(&in6), sizeof in));

    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(IpAddress::fromSocketAddress(&other, sizeof other));
    EXPECT_FALSE(IpAddress::fromSocketAddress(nullptr, 0));
}

struct RangeRow {
    const char* range;
    const char* address;
    bool contained;
};

TEST(AddressRange, MatchesAddressesByPrefixWithinTheirFamily) {
    const RangeRow rows[] = {
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.2", false},
        {"127.0.0.0/8", "127.200.0.9", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"172.16.0.0/12", "172.31.0.1", true},
        {"172.16.0.0/12", "172.32.0.1", false},
        {"192.168.1.0/25", "192.168.1.127", true},
        {"192.168.1.0/25", "192.168.1.128", false},
        {"0.0.0.0/0", "8.8.8.8", true},
        {"0.0.0.0/0", "::1", false},
        {"::1", "::1", true},
        {"::1/128", "::2", false},
        {"fd00::/8", "fd12::1", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.0/104", "10.9.9.9", true},
        {"::ffff:10.0.0.0/104", "11.0.0.1", false},
    };
    for (const RangeRow& row : rows) {
        const std::optional<AddressRange> range = AddressRange::parse(row.range);
        const std::optional<IpAddress> address = IpAddress::parse(row.address);
        ASSERT_TRUE(range) << row.range;
        ASSERT_TRUE(address) << row.address;
        EXPECT_EQ(range->contains(*address), row.contained) << row.range << " " << row.address;
    }
}

TEST(AddressRange, RefusesHostNamesBadPrefixesAndEmptyText) {
    for (const char* text : {"", "localhost", "10.0.0.0/", "10.0.0.0/33", "::1/129", "10.0.0.0/-1",
                             "10.0.0.0/8x", "10.0.0.0/ 8", "/8"}) {
        EXPECT_FALSE(AddressRange::parse(text)) << text;
    }
}

} // namespace
} // namespace kelvo::netfetch
