// Fuzz target for the serving rules: arbitrary request targets against the real page bundle.
#include "bundle.hpp"
#include "fuzz_check.hpp"
#include "serving.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using velunor::fuzz::require;

namespace {

struct decoded_entry {
    std::string_view key;
    std::string body;
};

// Every entry of the page bundle, decoded once.
const std::vector<decoded_entry>& entries()
{
    static const std::vector<decoded_entry> all = [] {
        std::vector<decoded_entry> result;
        for (const auto& entry : velunor::page_bundle()) {
            auto body = velunor::lookup(velunor::page_bundle(), entry.key);
            require(body.has_value(), "every page bundle entry decodes");
            result.push_back({entry.key, std::move(*body)});
        }
        return result;
    }();
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto target = std::string_view(reinterpret_cast<const char*>(data), size);
    const auto answer = velunor::serve(velunor::page_bundle(), target);
    require(answer.has_value(), "every target gets an answer");

    const decoded_entry* served = nullptr;
    for (const auto& entry : entries())
        if (entry.body == answer->body)
            served = &entry;
    require(served != nullptr, "the body is one entry's bytes");
    require(answer->content_type == velunor::content_type_of(served->key), "the content type is that entry's");

    // A target that names a key exactly, with or without a query or fragment, gets that entry.
    const auto path = target.substr(0, target.find_first_of("?#"));
    for (const auto& entry : entries())
        if (path == entry.key)
            require(served->key == entry.key, "an exact key gets its own entry");
    if (path.empty() || path == "/")
        require(served->key == "/index.html", "the root gets the entry document");
    return 0;
}
