#include "platform/Internet.h"

#include <gtest/gtest.h>

using platform::HasDefaultRoute;

namespace {

constexpr const char* kHeading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string V4(const char* iface, const char* destination, const char* flags) {
    return std::string(kHeading) + iface + "\t" + destination + "\t010200C0\t" + flags + "\t0\t0\t0\t00000000\t0\t0\t0\n";
}

std::string V6(const char* destination, const char* prefix, const char* flags, const char* iface) {
    return std::string(destination) + " " + prefix + " " + std::string(32, '0') + " 00 " + std::string(32, '0') +
           " 00000400 00000002 00000000 " + flags + " " + iface + "\n";
}

TEST(Internet, ADefaultRouteThatIsUpOutsideLoopbackCountsAsConnected) {
    const std::string zero6(32, '0');
    struct Case { const char* what; std::string v4, v6; bool connected; };
    const Case cases[] = {
        {"IPv4 default route", V4("eth0", "00000000", "0003"), "", true},
        {"only a local network route", V4("eth0", "000200C0", "0001"), "", false},
        {"default route down", V4("eth0", "00000000", "0002"), "", false},
        {"default route on loopback", V4("lo", "00000000", "0003"), "", false},
        {"IPv6 default route", kHeading, V6(zero6.c_str(), "00", "00000003", "eth0"), true},
        {"IPv6 reject route on loopback", "", V6(zero6.c_str(), "00", "00200201", "lo"), false},
        {"IPv6 reject route elsewhere", "", V6(zero6.c_str(), "00", "00000201", "eth0"), false},
        {"IPv6 network route", "", V6("fd000000000000000000000000000000", "40", "00000001", "eth0"), false},
        {"no tables", "", "", false},
        {"damaged table", "eth0 00000000 0 zz\n", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasDefaultRoute(c.v4, c.v6), c.connected) << c.what;
}

} // namespace
