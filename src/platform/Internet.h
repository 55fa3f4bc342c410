#pragma once
// Whether the machine is connected, in the sense of Windows' InternetGetConnectedState:
// some network interface offers a way out (a default route), without sending anything.
#include <string_view>

namespace platform {

bool InternetConnected();

// The decision from the kernel's route tables (/proc/net/route, /proc/net/ipv6_route):
// a default route that is up, not on the loopback interface, and not a reject route.
bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

} // namespace platform
