// A file replaced whole or not at all: a new file beside it, written, flushed to disk and renamed over it.
#pragma once

#include <string>

namespace velunor::cli {

// The new content of one file. begin() finds the file a symbolic link names (that file is replaced, the link
// stays), refuses a file with several hard links (the others would keep the old content) and anything that is
// no regular file, and makes the new file in the same folder with the old one's mode and owner. Until commit()
// renames it over the old one, the old one is as it was: a full disk, a write error, a signal or a kill leave
// it whole (a kill leaves the new file behind, named .NAME.velunor-XXXXXX). Abandoned when destroyed uncommitted.
class file_replacement {
public:
    file_replacement() = default;
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;
    ~file_replacement() { abandon(); }

    // False with `message` set when the file cannot be replaced safely.
    bool begin(const std::string& path, std::string& message);
    int fd() const { return fd_; }
    // Flushes the new file to disk, renames it over the old one and flushes the folder; false with `message`.
    bool commit(std::string& message);
    // Removes the new file, if any; the old one stays.
    void abandon();

private:
    std::string target_, temporary_;
    int fd_ = -1;
};

} // namespace velunor::cli
