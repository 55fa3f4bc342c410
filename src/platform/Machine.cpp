#include "platform/Machine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace platform {
namespace {

std::string FormatSerial(std::uint32_t serial) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", serial);
    return text;
}

// The UUID of the block device behind `device`, from udev's links; empty without one.
std::string DeviceUuid(dev_t device) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-uuid", error)) {
        struct stat target {};
        if (stat(entry.path().c_str(), &target) == 0 && S_ISBLK(target.st_mode) && target.st_rdev == device)
            return entry.path().filename().string();
    }
    return {};
}

std::string SerialFromUuid(const std::string& uuid) {
    std::string digits;
    for (char c : uuid) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(static_cast<char>(std::toupper(c)));
        if (digits.size() == 8) return digits;
    }
    return {};
}

} // namespace

std::string ComputerName() {
    char name[257] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string FirstIPv4() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string result;
    for (const ifaddrs* item = list; item && result.empty(); item = item->ifa_next) {
        if (!item->ifa_addr || item->ifa_addr->sa_family != AF_INET) continue;
        if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) result = text;
    }
    freeifaddrs(list);
    return result;
}

std::string VolumeSerial(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    if (const std::string serial = SerialFromUuid(DeviceUuid(info.st_dev)); !serial.empty()) return serial;

    struct statfs fileSystem {};
    if (statfs(path.c_str(), &fileSystem) != 0) return {};
    const auto folded = static_cast<std::uint32_t>(fileSystem.f_fsid.__val[0]) ^
                        static_cast<std::uint32_t>(fileSystem.f_fsid.__val[1]);
    return folded == 0 ? std::string() : FormatSerial(folded);
}

} // namespace platform
