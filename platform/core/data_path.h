// Data paths: the design's "\" separators become "/", and names from outside are checked before use.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Returns the path with every '\' turned into '/'.
std::string dataPath(std::string path);

// True when a map or track name that came from a peer or a service may become part of a path or URL:
// 1 to 48 characters of [A-Za-z0-9_.-], and no "..".
bool isSafeResourceName(const std::string& name);

// True when the file exists (any type).
bool fileExists(const std::string& path);

// True when dataDir holds the game's data: the files the game cannot start without (splash image, menu
// font, player model) are all there. An empty or unrelated data/ folder is not the game's.
bool holdsGameData(const std::filesystem::path& dataDir);

// Where both programs find data/: the working folder's when it holds the game's data, else the one
// beside the program, else none.
enum class DataFolderChoice { WorkingFolder, ProgramFolder, None };
DataFolderChoice chooseDataFolder(const std::filesystem::path& workingDir, const std::filesystem::path& programDir);

// Both programs open data/ relative to the working folder. Unless the working folder's data/ holds the
// game's data, the folder of the program (argv0 when /proc/self/exe cannot be read) becomes the working
// folder when its data/ does. False when neither does; lookedAt then names the data folders that were tried.
bool enterDataFolder(const char* argv0, std::string& lookedAt);

} // namespace platform
