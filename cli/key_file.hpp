// The masking key from a key file (--key-file or VELUNOR_KEY_FILE): read in bounded memory, never shown, wiped.
#pragma once

#include <cstddef>
#include <string>

#include "mask.hpp"

namespace velunor::cli {

// Bytes that held a secret, overwritten before they go (a store the compiler may not drop).
void wipe(void* data, std::size_t size);

// A secret's bytes that are wiped when they go.
template <class T>
struct wiped : T {
    ~wiped() { wipe(this->data(), this->size() * sizeof(*this->data())); }
};

// The key of the file `key_file` names, or when it is empty of the file VELUNOR_KEY_FILE names, into `key`;
// false, said on standard error, when there is none or it holds no key (`needer`, "redact --mask", names who
// asked). Its content is never shown; a file that group or others may read draws one warning line.
bool read_key_file(const std::string& key_file, const std::string& needer, idnumber::mask_key& key);

} // namespace velunor::cli
