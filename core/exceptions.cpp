// Exception types with a fixed 256-character buffer, so throwing never allocates.
#include "core/exceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// An empty text; the kind stays Other through its member initialiser.
basic_exception::basic_exception() noexcept { text_[0] = '\0'; }

// Delegates with kind Other, so null and over-long texts get the same handling.
basic_exception::basic_exception(const char* text) noexcept : basic_exception(ErrorKind::Other, text) {}

basic_exception::basic_exception(ErrorKind kind, const char* text) noexcept : kind_(kind)
{
    // A null text becomes empty, so strlen is never handed a null pointer.
    if (!text)
        text = "";
    std::size_t n = std::strlen(text);
    // A 300-character text keeps its first 255 characters plus the terminator.
    if (n > sizeof text_ - 1)
        n = sizeof text_ - 1;
    std::memcpy(text_, text, n);
    text_[n] = '\0';
}

basic_exception basic_exception::format(const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts the text at 255 characters and always terminates it, so the copy made by the
    // constructor fits.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return basic_exception(buf);
}

basic_exception basic_exception::format(ErrorKind kind, const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return basic_exception(kind, buf);
}

const char* errorKindName(ErrorKind kind) noexcept
{
    switch (kind) {
    case ErrorKind::Other: return "other";
    case ErrorKind::Format: return "format";
    case ErrorKind::Limit: return "limit";
    case ErrorKind::MissingFile: return "missing file";
    case ErrorKind::Io: return "io";
    case ErrorKind::OutOfMemory: return "out of memory";
    }
    // A value cast into ErrorKind that matches none of the cases above falls through to here.
    return "?";
}
