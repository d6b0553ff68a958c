// regions: the divisions of the history or of the 2009 list, those in use on a date, or those matching a query
// with all that lie within them.
#include <string>
#include <vector>

#include "layout.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

int run_regions(const regions_args& args)
{
    const registry& regions = registry::instance();
    division_listing listing;
    listing.list_2009 = args.list_2009;
    if (args.as_of_given)
        listing.in_use_year = args.common.as_of.year;
    if (args.query)
        listing.query = *args.query;
    const std::vector<division> all = list_divisions(regions, listing);
    if (args.query && all.empty()) { // as grep: nothing found is said, and is status 1
        diagnose("no division matches " + quoted(*args.query));
        return exit_invalid;
    }
    writer out(1, args.common.bom);
    row_writer rows(out, args.common.output,
                    {"code", "province", "prefecture", "name", "level", "from", "until", "successors"});
    std::vector<cell> cells;
    for (const division& d : all) {
        char code_digits[6];
        put_digits(code_digits, d.code, 6);
        const std::string_view code(code_digits, 6);
        const std::string_view name = own_name(d);
        if (args.common.output == format::text) {
            out.put(code);
            out.put("  ");
            out.put(level_name(d.level));
            out.put("  ");
            out.put(d.province);
            if (d.level == division_level::county && !d.prefecture.empty()) {
                out.put('/');
                out.put(d.prefecture);
            }
            if (d.level != division_level::province) {
                out.put('/');
                out.put(name);
            }
            if (d.from != 0) {
                out.put("  ");
                out.put(std::to_string(d.from));
                out.put('-');
                if (d.until != 0)
                    out.put(std::to_string(d.until - 1));
            }
            if (!d.successors.empty()) {
                out.put("  -> ");
                out.put(d.successors);
            }
            out.put('\n');
        } else {
            cells.clear();
            cells.push_back(cell::of_plain(code));
            cells.push_back(cell::of_plain(d.province));
            cells.push_back(d.prefecture.empty() || d.level == division_level::province ? cell::none()
                                                                                        : cell::of_plain(d.prefecture));
            cells.push_back(cell::of_plain(name));
            cells.push_back(cell::of_plain(level_name(d.level)));
            cells.push_back(d.from != 0 ? cell::of_int(d.from) : cell::none());
            cells.push_back(d.until != 0 ? cell::of_int(d.until) : cell::none());
            cells.push_back(cell::of_list(d.successors));
            rows.row(cells);
        }
        if (!out.ok())
            break;
    }
    rows.finish();
    return finish_output(out, 0);
}

} // namespace velunor::cli
