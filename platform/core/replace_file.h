// Replacing a file's contents so that a crash or a full disk never leaves it half written.
#pragma once

#include <string>
#include <string_view>

// Writes text to a new file beside path (created with the given permission bits), flushes it to disk
// and renames it over path. On failure path is untouched, no temporary file is left, and errno says why.
bool replaceFileContents(const std::string& path, std::string_view text, unsigned mode);
