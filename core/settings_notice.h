// The line the game and vtconfig both show when data/config.ini exists but its settings are not used.
#pragma once

#include "platform/core/whole_file.h"

#include <string>

// Why a settings file's contents were not used, from how its read went and, when it was read, whether it was
// empty and held a section tag; null when they were used, or when there is no file (the defaults, no error).
inline const char* unusedSettingsReason(FileReadError read, bool empty, bool sawSection)
{
    switch (read) {
    case FileReadError::Ok: return sawSection ? nullptr : empty ? "fichier vide" : "aucune section de réglages";
    case FileReadError::Missing: return nullptr;
    case FileReadError::Unreadable: return "ce n'est pas un fichier lisible";
    case FileReadError::TooLarge: return "fichier trop grand";
    }
    return nullptr;
}

// The file named, why, and that the defaults are used instead.
inline std::string unusedSettingsLine(const std::string& path, const char* reason)
{
    return path + " illisible (" + reason + ") : réglages par défaut utilisés";
}
