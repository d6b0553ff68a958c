// Reads the dynamic linker's LD_DEBUG=bindings log: ranks libraries by the lookups they answer, and compares two logs.
//
//   link_order rank LOG PROGRAM [PERCENT]
//       the libraries that bindings resolved to, one path a line, the most bound first; only those that took at
//       least PERCENT of all bindings, when given
//   link_order compare LOG_A PROGRAM_A LOG_B PROGRAM_B [ORDER]
//       exit 0 when every reference binds to the same object in both runs; otherwise each difference goes to
//       standard error and, given the ORDER that B was linked in (one path a line), an order that puts each
//       library A bound to ahead of the one B bound to goes to standard output; exit 1
//
// A program is named by the path it was run as; both programs of a comparison count as one object.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view program_name = "<program>";

struct binding {
    std::string referrer;
    std::string symbol; // the name and its version, as the log writes them
    std::string target;
};

// "  PID:	binding file REFERRER [N] to TARGET [N]: normal symbol `NAME' [VERSION]"
bool parse_binding(std::string_view line, binding& out)
{
    constexpr std::string_view head = "binding file ";
    const auto start = line.find(head);
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start + head.size());
    const auto referrer_end = line.find(" [");
    const auto to = line.find("] to ");
    if (referrer_end == std::string_view::npos || to == std::string_view::npos || to < referrer_end)
        return false;
    out.referrer = line.substr(0, referrer_end);
    line.remove_prefix(to + 5);
    const auto target_end = line.find(" [");
    const auto quote = line.find('`');
    if (target_end == std::string_view::npos || quote == std::string_view::npos)
        return false;
    out.target = line.substr(0, target_end);
    out.symbol = line.substr(quote + 1);
    return true;
}

std::string as_object(const std::string& path, const std::string& program)
{
    return path == program ? std::string(program_name) : path;
}

bool read_log(const char* path, const std::string& program, std::vector<binding>& out)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "link_order: cannot read %s\n", path);
        return false;
    }
    std::string line;
    binding entry;
    while (std::getline(in, line)) {
        if (!parse_binding(line, entry))
            continue;
        entry.referrer = as_object(entry.referrer, program);
        entry.target = as_object(entry.target, program);
        out.push_back(entry);
    }
    return true;
}

// Only shared libraries by their file can stand on a link line: not the program, the kernel's vDSO or the
// dynamic linker, which is always in the lookup scope wherever a list puts it.
bool linkable(const std::string& object)
{
    return object.starts_with('/') && object.find("/ld-linux") == std::string::npos;
}

int rank(const char* log, const std::string& program, double percent)
{
    std::vector<binding> bindings;
    if (!read_log(log, program, bindings))
        return 2;
    std::vector<std::pair<std::string, long>> counts; // in the order first seen, which breaks ties
    std::map<std::string, std::size_t> index;
    for (const binding& b : bindings) {
        if (!linkable(b.target))
            continue;
        auto [at, added] = index.try_emplace(b.target, counts.size());
        if (added)
            counts.emplace_back(b.target, 0);
        ++counts[at->second].second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const double least = percent / 100.0 * static_cast<double>(bindings.size());
    for (const auto& [path, count] : counts)
        if (static_cast<double>(count) >= least)
            std::printf("%s\n", path.c_str());
    return 0;
}

using binding_map = std::map<std::pair<std::string, std::string>, std::string>;

binding_map by_reference(const std::vector<binding>& bindings)
{
    binding_map map;
    for (const binding& b : bindings)
        map.emplace(std::pair{b.referrer, b.symbol}, b.target);
    return map;
}

// Moves `first` just ahead of `second` in the order, or takes `second` out when `first` is not in it (then
// `first` keeps its place among the libraries that follow the list).
void put_ahead(std::vector<std::string>& order, const std::string& first, const std::string& second)
{
    const auto second_at = std::find(order.begin(), order.end(), second);
    if (second_at == order.end())
        return;
    const auto first_at = std::find(order.begin(), order.end(), first);
    if (first_at == order.end()) {
        order.erase(second_at);
        return;
    }
    if (first_at < second_at)
        return;
    const std::string moved = *first_at;
    order.erase(first_at);
    order.insert(std::find(order.begin(), order.end(), second), moved);
}

int compare(const char* log_a, const std::string& program_a, const char* log_b, const std::string& program_b,
            const char* order_path)
{
    std::vector<binding> a, b;
    if (!read_log(log_a, program_a, a) || !read_log(log_b, program_b, b))
        return 2;
    const binding_map map_a = by_reference(a);
    const binding_map map_b = by_reference(b);
    if (map_a.empty()) {
        std::fprintf(stderr, "link_order: %s holds no bindings\n", log_a);
        return 2;
    }
    std::vector<std::string> order;
    if (order_path != nullptr) {
        std::ifstream in(order_path);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                order.push_back(line);
    }
    long differences = 0;
    for (const auto& [reference, target] : map_a) {
        const auto other = map_b.find(reference);
        const std::string other_target = other == map_b.end() ? "(nothing)" : other->second;
        if (other_target == target)
            continue;
        if (++differences <= 20)
            std::fprintf(stderr, "%s -> %s: %s, now %s\n", reference.first.c_str(), reference.second.c_str(),
                         target.c_str(), other_target.c_str());
        if (other != map_b.end())
            put_ahead(order, target, other_target);
    }
    for (const auto& [reference, target] : map_b)
        if (!map_a.contains(reference)) {
            if (++differences <= 20)
                std::fprintf(stderr, "%s -> %s: (nothing), now %s\n", reference.first.c_str(), reference.second.c_str(),
                             target.c_str());
        }
    if (differences == 0) {
        std::fprintf(stderr, "link_order: all %zu references bind to the same objects\n", map_a.size());
        return 0;
    }
    std::fprintf(stderr, "link_order: %ld of %zu references bind elsewhere\n", differences, map_a.size());
    if (order_path != nullptr)
        for (const std::string& path : order)
            std::printf("%s\n", path.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "rank" && (argc == 4 || argc == 5))
        return rank(argv[2], argv[3], argc == 5 ? std::atof(argv[4]) : 0.0);
    if (command == "compare" && (argc == 6 || argc == 7))
        return compare(argv[2], argv[3], argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
    std::fprintf(stderr,
                 "usage: link_order rank LOG PROGRAM [PERCENT] | compare LOG_A PROGRAM_A LOG_B PROGRAM_B [ORDER]\n");
    return 2;
}
