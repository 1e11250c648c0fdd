// Data paths: the design's "\" separators become "/", and names from outside are checked before use.
#pragma once

#include <string>

namespace platform {

// Returns the path with every '\' turned into '/'.
std::string dataPath(std::string path);

// True when a map or track name that came from a peer or a service may become part of a path or URL:
// 1 to 48 characters of [A-Za-z0-9_.-], and no "..".
bool isSafeResourceName(const std::string& name);

// True when the file exists (any type).
bool fileExists(const std::string& path);

// Both programs open data/ relative to the working folder. When the working folder has no data/, the
// folder of the program (argv0 when /proc/self/exe cannot be read) becomes the working folder if it has
// one. False when neither has it; lookedAt then names the data folders that were tried.
bool enterDataFolder(const char* argv0, std::string& lookedAt);

} // namespace platform
