// ComError: a failure of a platform object, carried to main with its code, source and description.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct ComError {
    int32_t code = 0;
    std::string source;
    std::string description;

    // "Code = %08lx , Code meaning = %s tSource = %s tDescription = %s"
    std::string text() const;
};

} // namespace platform
