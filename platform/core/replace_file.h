// Replacing a file's contents so that a crash or a full disk never leaves it half written.
#pragma once

#include <string>
#include <string_view>

// Writes text to the temporary of path (replacementPathFor, created with the given permission bits),
// flushes it to disk and renames it over path. On failure path is untouched, no temporary file is left,
// and errno says why. A crash part way leaves only that one temporary, reused by the next save.
bool replaceFileContents(const std::string& path, std::string_view text, unsigned mode);

// The one temporary a save of path writes: ".<name>.tmp" beside it.
std::string replacementPathFor(const std::string& path);
