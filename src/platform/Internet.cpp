#include "platform/Internet.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

std::vector<std::vector<std::string>> Lines(std::string_view text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        lines.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return lines;
}

bool Usable(const std::string& iface, const std::string& flags) {
    const unsigned long value = std::stoul(flags, nullptr, 16);
    return iface != "lo" && (value & kRouteUp) && !(value & kRouteReject);
}

std::string ReadAll(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    try {
        // Iface Destination Gateway Flags ... (a heading line first)
        for (const auto& words : Lines(ipv4Routes))
            if (words.size() >= 4 && words[1] == "00000000" && Usable(words[0], words[3])) return true;
        // destination prefix-length source source-length next-hop metric refcount use flags iface
        for (const auto& words : Lines(ipv6Routes))
            if (words.size() >= 10 && words[0] == std::string(32, '0') && words[1] == "00" &&
                Usable(words[9], words[8]))
                return true;
    } catch (const std::exception&) {
        // A table we cannot read tells nothing about a way out.
    }
    return false;
}

bool InternetConnected() { return HasDefaultRoute(ReadAll("/proc/net/route"), ReadAll("/proc/net/ipv6_route")); }

} // namespace platform
