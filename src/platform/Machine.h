#pragma once
// Facts about the machine the program runs on.
#include <string>

namespace platform {

// The host name; empty when the system reports none.
std::string ComputerName();

// The first IPv4 address of an interface that is up and not loopback, in dotted form;
// empty when there is none.
std::string FirstIPv4();

// The serial of the file system that holds `path`, as 8 upper-case hexadecimal digits:
// the first 32 bits of the file system's UUID (a FAT volume's UUID is its serial), or,
// where the device has no UUID, the file system identifier the kernel derives from it.
// Stable across restarts. Empty when it cannot be read.
std::string VolumeSerial(const std::string& path);

} // namespace platform
