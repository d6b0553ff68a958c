// Folders of the user's profile: the known-folder lookup and creating a folder in one.
#pragma once

#include <optional>
#include <string>

namespace velunor::win {

// The user's local (non-roaming) application-data folder, made if missing; an error in words when the system
// has none.
std::optional<std::string> local_app_data(std::wstring& folder);

// Creates the folder (a full path) in a folder that exists; an error in words when it cannot be made or a file
// stands in the way. An existing folder is fine.
std::optional<std::string> create_folder(const std::wstring& folder);

} // namespace velunor::win
