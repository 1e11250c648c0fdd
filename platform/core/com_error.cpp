// Text of a platform object failure, in the layout the game's error box used.
#include "platform/core/com_error.h"

#include <cstdio>
#include <cstring>

namespace platform {

std::string ComError::text() const
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, "Code = %08lx , Code meaning = %s tSource = %s tDescription = %s",
                  static_cast<unsigned long>(static_cast<uint32_t>(code)), std::strerror(code < 0 ? -code : code),
                  source.c_str(), description.c_str());
    return buf;
}

} // namespace platform
