// Replacing a file's contents so that a crash or a full disk never leaves it half written, with one rule
// for every writer of a settings file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes text to the temporary of path (replacementPathFor), flushes it to disk and renames it over path.
// - A read-only file (no owner write bit, or not writable by this process) is left untouched: false, errno
//   EACCES, or EROFS when the disk it is on is read-only. The owner bit counts even for root, who passes
//   every access check.
// - An existing file keeps its permission bits, limited to keepMask (player.ini passes 0600 so that it
//   never becomes readable by others).
// - A new file gets createMode less the umask.
// - A symbolic link at path is replaced by the new file; its target is never opened or written.
// On failure path is untouched, no temporary file is left, and errno says why: EEXIST when something other
// than a plain file (a folder, a link, a pipe, a socket, a device) holds the temporary's name, EAGAIN when
// other saves kept taking the temporary away, else the system call's own. A crash part way leaves only that
// one temporary, which the next save reuses; concurrent saves of one file take turns.
bool replaceFileContents(const std::string& path, std::string_view text, unsigned createMode,
                         unsigned keepMask = 07777);

// Why a save failed, for the user, from the errno it left, in French without accents (the game's panels show
// it too): "disque plein", "pas le droit d'y ecrire" for a file or folder this process may not write, "disque
// en lecture seule", and a reason for every other errno a save can leave; any other errno gives "erreur
// systeme <number>", never the system's English text. Every place that reports a failed save says its
// reason with it. A failed delete leaves errnos of the same kinds and is told with the same reasons.
std::string replaceFailureText(int why);
// The line that tells the player a save failed: "Impossible d'enregistrer <path> (<reason>)", path as it was
// written to.
std::string saveFailureLine(const std::string& path, int why);
// The same for a file that could not be deleted: "Impossible de supprimer <path> (<reason>)".
std::string deleteFailureLine(const std::string& path, int why);

// The one temporary a save of path writes: ".<name>.tmp" beside it.
std::string replacementPathFor(const std::string& path);

// Removes the temporaries that saves of path made before they took one fixed name: ".<name>.XXXXXX" beside
// it (six letters or digits, as mkstemp fills them), plain files only; links and anything else are left.
// Meant for start-up, before any save. Returns how many were removed.
std::size_t removeStaleTemporaries(const std::string& path);
