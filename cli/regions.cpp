// regions: the divisions of the history or of the 2009 list, those in use on a date, or those matching a query
// with all that lie within them.
#include <span>
#include <string>
#include <vector>

#include "rows.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

// A division's level as its text line names it: the row's word in English ("county"), 县级 in Chinese.
std::string_view level_word(division_level level, language l)
{
    switch (level) {
    case division_level::province:
        return translate(l, "level", "province");
    case division_level::prefecture:
        return translate(l, "level", "prefecture");
    case division_level::county:
        break;
    }
    return translate(l, "level", "county");
}

// "440103  county  广东省/广州市/荔湾区  1983-  -> 440104": a division's line in text output.
void put_text(writer& out, const division& d, const region_row& row, language l)
{
    out.put(row[region_field::code].text);
    out.put("  ");
    out.put(level_word(d.level, l));
    out.put("  ");
    out.put(row[region_field::province].text);
    if (d.level == division_level::county && !d.prefecture.empty()) {
        out.put('/');
        out.put(d.prefecture);
    }
    if (d.level != division_level::province) {
        out.put('/');
        out.put(row[region_field::name].text);
    }
    if (const cell from = row[region_field::from]; from.present) {
        out.put("  ");
        out.put(from.text);
        out.put('-');
        if (const cell until = row[region_field::until]; until.present)
            out.put(std::to_string(until.number - 1)); // the last year in use
    }
    if (const cell successors = row[region_field::successors]; !successors.text.empty()) {
        out.put("  -> ");
        out.put(successors.text);
    }
    out.put('\n');
}

} // namespace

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
        diagnose(say(args.common.lang, "no division matches {query}", {{"query", quoted(*args.query)}}));
        return exit_invalid;
    }
    writer out(1, args.common.bom);
    row_writer rows(out, args.common.output, field_names(region_fields));
    for (const division& d : all) {
        const region_row row(d);
        if (args.common.output == format::text)
            put_text(out, d, row, args.common.lang);
        else
            put_row(rows, row, region_fields.size());
        if (!out.ok())
            break;
    }
    rows.finish();
    return finish_output(out, 0);
}

} // namespace velunor::cli
