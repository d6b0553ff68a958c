// The masking key from a key file, for every subcommand that masks: found, read short, parsed, wiped.
#include "key_file.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.hpp"
#include "status.hpp"

namespace velunor::cli {

// Gets the masking key for one run: the path comes from the option or else the environment, the
// platform layer opens it, a fixed buffer takes the bytes, and the parser turns them into the
// caller's key. Each failing step prints one diagnostic and returns false with the caller's key
// still untouched. The file is closed as soon as reading ends or fails, before its content is
// judged. The overwrite below serves twice: for the read buffer, through wiped's destructor on
// every way out, and for the parsed copy.
void wipe(void* data, std::size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

bool read_key_file(const std::string& key_file, const std::string& needer, idnumber::mask_key& key)
{
    // The source is kept beside the path, so later messages tell which setting to correct:
    // "--key-file 'k.txt'" or "VELUNOR_KEY_FILE 'k.txt'".
    std::string path = key_file, named = "--key-file";
    if (path.empty()) {
        const char* from_environment = std::getenv("VELUNOR_KEY_FILE");
        // A variable that is set but empty counts as unset.
        if (from_environment == nullptr || *from_environment == '\0') {
            diagnose(idnumber::say(message_language(),
                                   "{command} needs a key: --key-file FILE, or the environment variable "
                                   "VELUNOR_KEY_FILE naming the file (velunor-cli mask --new-key FILE makes one)",
                                   {{"command", needer}}));
            return false;
        }
        path = from_environment;
        named = "VELUNOR_KEY_FILE";
    }
    const std::string file = named + " '" + path + "'";
    int error = 0;
    const int fd = platform::open_input(path.c_str(), error);
    if (fd < 0) {
        diagnose(idnumber::say(message_language(), "{file}: cannot open the key file: {error}",
                               {{"file", file}, {"error", std::strerror(error)}}));
        return false;
    }
    // Its group or others by its mode, or on Windows another account by its access list.
    unsigned mode = 0;
    // Only a warning: the key is still read and used. A mode of 0 means there are no permission
    // bits to show, which selects the wording about access lists.
    if (platform::readable_by_others(fd, mode)) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", mode);
        const idnumber::language l = message_language();
        diagnose(mode != 0 ? idnumber::say(l,
                                           "warning: {file}: the key file may be read by others (mode {mode}): keep "
                                           "it like a password (chmod 600)",
                                           {{"file", file}, {"mode", octal}})
                           : idnumber::say(l,
                                           "warning: {file}: the key file may be read by others (its access list "
                                           "lets other accounts read it): keep it like a password",
                                           {{"file", file}}));
    }
    // A key file is short: more than a key's room is read only to be refused.
    wiped<std::array<char, 256>> content{};
    std::size_t size = 0;
    // One read may bring fewer bytes than asked for, so reading goes on until the end of the file
    // or a full buffer.
    for (;;) {
        std::size_t got = 0;
        const auto status = platform::read_some(fd, content.data() + size, content.size() - size, got, error);
        if (status == platform::io_status::failed) {
            platform::close_input(fd);
            diagnose(idnumber::say(message_language(), "{file}: cannot read the key file: {error}",
                                   {{"file", file}, {"error", std::strerror(error)}}));
            return false;
        }
        size += got;
        if (status == platform::io_status::end || size == content.size())
            break;
    }
    platform::close_input(fd);
    // A full buffer is refused even at exactly 256 bytes, since the loop stopped without learning
    // whether more follows; a real key needs only 64 digits and a line break.
    if (size == content.size()) {
        diagnose(idnumber::say(
            message_language(),
            "{file}: holds more than a key (a key file holds 64 hexadecimal digits and at most a line break)",
            {{"file", file}}));
        return false;
    }
    idnumber::result<idnumber::mask_key> parsed = idnumber::parse_mask_key(std::string_view(content.data(), size));
    if (!parsed) {
        diagnose(file + ": " + parsed.error(message_language()));
        return false;
    }
    key = parsed.value();
    // The result holds its own copy of the key, which wiping the read buffer does not reach.
    wipe(parsed.value().data(), parsed.value().size());
    return true;
}

} // namespace velunor::cli
