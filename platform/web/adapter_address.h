// The network adapter's hardware address (in place of the NetBIOS adapter status).
#pragma once

#include <string>
#include <vector>

namespace platform {

// Hardware addresses of the non-loopback interfaces under sysNetDir (Linux: /sys/class/net), ordered by
// interface name, as 12 lower-case hexadecimal digits. Interfaces without a 6-byte address, or with an
// all-zero one, are left out.
std::vector<std::string> adapterAddresses(const std::string& sysNetDir = "/sys/class/net");

} // namespace platform
