#pragma once
// Peers reached over TLS (HTTPS, SMTP) are always verified. By default against the
// system's certificate store; a test installs the authority it created for its fake peers.
#include <string>

namespace platform {

// Empty text: the system's store again.
void SetCaBundleFile(std::string path);
std::string CaBundleFile();

} // namespace platform
