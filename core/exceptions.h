// The two exception types loaders throw: a text of at most 255 characters, and "out of memory".
#pragma once

#include <exception>

class basic_exception : public std::exception {
public:
    basic_exception() noexcept;
    explicit basic_exception(const char* text) noexcept;
    // Formats like printf; the result is cut to 255 characters.
    static basic_exception format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    const char* what() const noexcept override { return text_; }

private:
    char text_[256];
};

class out_of_memory : public basic_exception {
public:
    out_of_memory() noexcept : basic_exception("out of memory") {}
};
