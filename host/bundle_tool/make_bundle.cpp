// The bundle build step: stages the page with its contact handle, and turns a page directory into the table.
//
//   velunor_make_bundle stage PAGE_DIR HANDLE_FILE STAGED_DIR   copy of the page, handle written into index.html
//   velunor_make_bundle bundle PAGE_DIR OUTPUT_CPP [FUNCTION]    the generated source (FUNCTION: page_bundle)
#include "bundle_tool.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace velunor::tools;

namespace {

std::optional<std::string> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool write_file(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "velunor_make_bundle: %s\n", message.c_str());
    return 1;
}

// Every regular file under `root`, at any depth, as paths relative to it.
std::vector<fs::path> page_files(const fs::path& root)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(entry.path().lexically_relative(root));
    return files;
}

int stage(const fs::path& page, const fs::path& handle_file, const fs::path& staged)
{
    const auto handle = read_file(handle_file);
    if (!handle)
        return fail("cannot read " + handle_file.string());
    // Start empty so a file removed from the page does not linger in the copy.
    fs::remove_all(staged);
    for (const auto& relative : page_files(page)) {
        auto bytes = read_file(page / relative);
        if (!bytes)
            return fail("cannot read " + (page / relative).string());
        if (relative == "index.html") {
            bytes = with_contact_handle(*bytes, *handle);
            if (!bytes)
                return fail("index.html has no contact line for the contact handle");
        }
        if (!write_file(staged / relative, *bytes))
            return fail("cannot write " + (staged / relative).string());
    }
    return 0;
}

int bundle(const fs::path& page, const fs::path& output, const std::string& function)
{
    std::vector<page_file> files;
    for (const auto& relative : page_files(page)) {
        const auto bytes = read_file(page / relative);
        if (!bytes)
            return fail("cannot read " + (page / relative).string());
        auto stream = compress(*bytes);
        if (!stream)
            return fail("cannot compress " + (page / relative).string());
        files.push_back({bundle_key(relative), std::move(*stream), bytes->size()});
    }
    // Byte order of the keys, whatever order the directory listing gave.
    std::sort(files.begin(), files.end(), [](const page_file& a, const page_file& b) { return a.key < b.key; });
    if (!write_file(output, bundle_source(files, function)))
        return fail("cannot write " + output.string());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "stage")
            return stage(args[1], args[2], args[3]);
        if ((args.size() == 3 || args.size() == 4) && args[0] == "bundle")
            return bundle(args[1], args[2], args.size() == 4 ? args[3] : "page_bundle");
    } catch (const fs::filesystem_error& error) {
        return fail(error.what());
    }
    return fail("usage: velunor_make_bundle stage PAGE_DIR HANDLE_FILE STAGED_DIR\n"
                "       velunor_make_bundle bundle PAGE_DIR OUTPUT_CPP [FUNCTION]");
}
