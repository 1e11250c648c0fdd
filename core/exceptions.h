// The two exception types loaders throw: a kind and a text of at most 255 characters, and "out of memory".
#pragma once

#include <exception>

// What went wrong, so callers and tests can tell a malformed file from a missing one or a broken limit.
enum class ErrorKind {
    Other,       // anything not listed below
    Format,      // the input is malformed: bad identifier, version, offset, count or index
    Limit,       // the input is well formed but breaks a size or count limit of ours
    MissingFile, // a file that must exist does not, or cannot be opened
    Io,          // reading or writing failed part way
    OutOfMemory, // an allocation failed
};

class basic_exception : public std::exception {
public:
    basic_exception() noexcept;
    explicit basic_exception(const char* text) noexcept;
    basic_exception(ErrorKind kind, const char* text) noexcept;
    // Formats like printf; the result is cut to 255 characters.
    static basic_exception format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static basic_exception format(ErrorKind kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    const char* what() const noexcept override { return text_; }
    ErrorKind kind() const noexcept { return kind_; }

private:
    char text_[256];
    ErrorKind kind_ = ErrorKind::Other;
};

class out_of_memory : public basic_exception {
public:
    out_of_memory() noexcept : basic_exception(ErrorKind::OutOfMemory, "out of memory") {}
};

// A short English name of an error kind, for messages and test output.
const char* errorKindName(ErrorKind kind) noexcept;
