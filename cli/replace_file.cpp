// A file replaced whole or not at all, by POSIX calls (on Windows, redact --in-place is refused).
#include "replace_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "status.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velunor::cli {

#ifdef _WIN32

bool file_replacement::begin(const std::string& path, std::string& message)
{
    message = idnumber::say(message_language(), "{name}: --in-place is not available on Windows",
                            {{"name", "'" + path + "'"}});
    return false;
}

bool file_replacement::commit(std::string& message)
{
    message = idnumber::say(message_language(), "--in-place is not available on Windows");
    return false;
}

void file_replacement::abandon() {}

#else

namespace {

std::string said(const std::string& path, std::string_view what, int error)
{
    return "'" + path + "': " + std::string(what) + ": " + std::strerror(error);
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool file_replacement::begin(const std::string& path, std::string& message)
{
    abandon();
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) { // a link's target, through every link on the way
        message = said(path, idnumber::translate(message_language(), "file", "cannot open"), errno);
        return false;
    }
    target_ = resolved;
    struct stat st {};
    if (stat(target_.c_str(), &st) != 0) {
        message = said(path, idnumber::translate(message_language(), "file", "cannot open"), errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        message = idnumber::say(message_language(), "{name}: not a regular file: --in-place replaces files only",
                                {{"name", "'" + path + "'"}});
        return false;
    }
    if (st.st_nlink > 1) {
        message = idnumber::say(message_language(),
                                "{name} has {count} hard links: the others would keep the numbers; not replaced",
                                {{"name", "'" + path + "'"}, {"count", std::to_string(st.st_nlink)}});
        return false;
    }
    const std::size_t slash = target_.rfind('/');
    temporary_ = folder_of(target_) + "/." + target_.substr(slash + 1) + ".velunor-XXXXXX";
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) {
        message =
            said(path, idnumber::translate(message_language(), "file", "cannot make a new file beside it"), errno);
        temporary_.clear();
        return false;
    }
    // The old file's owner and mode; a new file that cannot have them is not put in its place.
    if ((fchown(fd_, st.st_uid, st.st_gid) != 0 && (st.st_uid != geteuid() || st.st_gid != getegid())) ||
        fchmod(fd_, st.st_mode & 07777) != 0) {
        message = said(
            path,
            idnumber::translate(message_language(), "file", "cannot give the new file the old one's owner and mode"),
            errno);
        abandon();
        return false;
    }
    return true;
}

bool file_replacement::commit(std::string& message)
{
    if (fd_ < 0) {
        message = idnumber::say(message_language(), "no new file");
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (fsync(fd) != 0) {
        message = said(target_, idnumber::translate(message_language(), "file", "cannot write"), errno);
        close(fd);
        fd_ = -1;
        unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    if (close(fd) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
        message = said(target_, idnumber::translate(message_language(), "file", "cannot replace"), errno);
        unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    // The rename on disk too: a crash after it leaves the new content, not an empty name.
    const int folder = open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void file_replacement::abandon()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

#endif

} // namespace velunor::cli
