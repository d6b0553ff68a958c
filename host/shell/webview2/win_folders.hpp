// Folders of the user's profile: the known-folder lookup and creating a folder with its parents.
#pragma once

#include <optional>
#include <string>

namespace velunor::win {

// The user's local (non-roaming) application-data folder; an error in words when the system has none.
std::optional<std::string> local_app_data(std::wstring& folder);

// Creates the folder (a full path) and every missing folder above it; an error in words when one cannot be
// made or a file stands in the way (naming the folder above when that is the one). An existing folder is fine.
std::optional<std::string> create_folder_with_parents(const std::wstring& folder);

} // namespace velunor::win
