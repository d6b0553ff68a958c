// The application's origin: addresses under it, the window's page address, and the top-level navigation rule.
#include "navigation.hpp"

#include "serving.hpp"

namespace velunor {

std::optional<std::string> target_of(std::string_view address)
{
    if (!address.starts_with(app_origin))
        return std::nullopt;
    const std::string_view rest = address.substr(app_origin.size());
    if (rest.empty())
        return "/";
    if (rest.front() == '/')
        return std::string(rest);
    // "velunor://localhost?x=1": the query or fragment of the root. Anything else (":8080", ".example",
    // "x") names another host or port.
    if (rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    std::string target(1, '/');
    target += rest;
    return target;
}

std::string address_of_page(std::string_view page)
{
    if (page == "index.html" || page.empty())
        return std::string(app_origin) + "/";
    if (page.starts_with('/'))
        page.remove_prefix(1);
    return std::string(app_origin) + "/" + std::string(page);
}

navigation decide_navigation(bundle files, std::string_view address)
{
    const std::optional<std::string> target = target_of(address);
    if (!target)
        return {verdict::refuse, {}};
    const std::size_t path_end = std::min(target->find_first_of("?#"), target->size());
    const std::string_view path = std::string_view(*target).substr(0, path_end);
    const std::string_view query_and_fragment = std::string_view(*target).substr(path_end);
    const bool written_with_path = address.size() > app_origin.size() && address[app_origin.size()] == '/';
    if (written_with_path && (path == "/" || has_entry(files, path)))
        return {verdict::allow, {}};
    return {verdict::redirect, std::string(app_origin) + "/" + std::string(query_and_fragment)};
}

} // namespace velunor
