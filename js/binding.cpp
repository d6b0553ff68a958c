// The npm package's binding: check, make and regions of the library as plain C calls for WebAssembly.
// Text goes in as UTF-8 bytes in memory the caller allocated; rows come back as JSON text in one buffer
// (velunor_text), so that a new field is one more line here and no change in the JavaScript layer.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "dates.hpp"
#include "layout.hpp"
#include "make.hpp"
#include "regions.hpp"

using namespace velunor::idnumber;

namespace {

// The last text made: a row, a list of rows or an error's message.
std::string text;
// The plan of the last velunor_plan that succeeded.
std::optional<make_plan> plan;

std::string_view sex_name(bool male)
{
    return male ? "male" : "female";
}

// One JSON object written field by field into `text`; absent values are null, as in velunor-cli's rows.
class json_object {
public:
    json_object() { text += '{'; }
    ~json_object() { text += '}'; }
    json_object(const json_object&) = delete;
    json_object& operator=(const json_object&) = delete;

    void string(std::string_view name, std::string_view value)
    {
        key(name);
        quote(value);
    }
    void string_or_null(std::string_view name, bool present, std::string_view value)
    {
        present ? string(name, value) : null(name);
    }
    void name_or_null(std::string_view name, std::string_view value) { string_or_null(name, !value.empty(), value); }
    void integer_or_null(std::string_view name, bool present, long long value)
    {
        key(name);
        text += present ? std::to_string(value) : "null";
    }
    void boolean(std::string_view name, bool value)
    {
        key(name);
        text += value ? "true" : "false";
    }
    void null(std::string_view name)
    {
        key(name);
        text += "null";
    }
    // A ';'-separated list as an array of strings.
    void list(std::string_view name, std::string_view items)
    {
        key(name);
        text += '[';
        for (bool first = true; !items.empty(); first = false) {
            const std::size_t semi = items.find(';');
            if (!first)
                text += ',';
            quote(items.substr(0, semi));
            items = semi == std::string_view::npos ? std::string_view{} : items.substr(semi + 1);
        }
        text += ']';
    }
    void strings(std::string_view name, const std::vector<std::string>& items)
    {
        key(name);
        text += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0)
                text += ',';
            quote(items[i]);
        }
        text += ']';
    }

private:
    void key(std::string_view name)
    {
        if (!first_)
            text += ',';
        first_ = false;
        quote(name);
        text += ':';
    }
    // The input comes from JavaScript strings, so it is UTF-8 already; only quotes, backslashes and control
    // characters need escapes.
    static void quote(std::string_view value)
    {
        text += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                text += escape;
            } else {
                text += c;
            }
        }
        text += '"';
    }

    bool first_ = true;
};

// A nationality's alpha-3 code and names, nulls for none.
void write_nation(json_object& row, const nationality* n)
{
    row.string_or_null("nationality_alpha_3", n != nullptr, n ? n->alpha_3 : "");
    row.string_or_null("nationality_zh", n != nullptr, n ? n->chinese : "");
    row.string_or_null("nationality_en", n != nullptr, n ? n->english : "");
}

check_options options_of(int year, int month, int day, int rule)
{
    return {civil_date{year, month, day}, static_cast<region_rule>(rule)};
}

// Whether make's rows carry the kinds' and the near misses' fields: when a kind or faults were asked for, as
// velunor-cli adds its columns, so that a resident's rows stay as they were.
bool plan_kinds = false;

// One made number's row as velunor-cli's: its parts as written (a near miss's unused code, its day that does
// not exist), a foreigner's number by its accepting province and nationality.
void write_made(const make_plan& p, std::uint64_t i)
{
    const made m = p.number(i);
    const drawn& n = m.parts;
    const kind k = p.number_kind();
    const made_details details = p.details(m);
    const division& d = details.place;
    char date[10];
    format_iso_date(n.birth, date);
    json_object row;
    row.string("number", m.text());
    row.string("code", digits_text(details.code, 6));
    row.name_or_null("province", d.province);
    row.name_or_null("prefecture", d.prefecture);
    row.name_or_null("county", d.county);
    row.string("birth_date", std::string_view(date, 10));
    row.string("sex", sex_name(n.sequence % 2 == 1));
    row.string("sequence", digits_text(static_cast<std::uint32_t>(n.sequence), 3));
    if (!plan_kinds)
        return;
    row.string("kind", kind_code(k));
    row.string_or_null("nationality", details.foreign, digits_text(n.code % 1000, 3));
    write_nation(row, details.nation);
    row.string_or_null("fault", m.fault_carried.has_value(), m.fault_carried ? fault_code(*m.fault_carried) : "");
}

} // namespace

extern "C" {

// The text of the last call that made one, and its size in bytes.
const char* velunor_text()
{
    return text.data();
}
std::size_t velunor_text_size()
{
    return text.size();
}

// Indexes the division table, so that the first check is as quick as the others.
void velunor_start()
{
    registry::instance();
}

// The reason bits of one number (0 when valid).
int velunor_reasons(const char* input, std::size_t size, int year, int month, int day, int rule)
{
    return check_number({input, size}, options_of(year, month, day, rule), registry::instance()).reasons;
}

// The reason bits of each line of `input` (split at '\n', every line counted, the last one too; with `crlf`, a
// '\r' at a line's end dropped), written to `out` up to `capacity` of them; returns the number of lines. An
// array's numbers come joined by '\n' without `crlf`, as a '\r' is part of such a number.
std::size_t velunor_reasons_of_lines(const char* input, std::size_t size, std::uint16_t* out, std::size_t capacity,
                                     int crlf, int year, int month, int day, int rule)
{
    const check_options options = options_of(year, month, day, rule);
    const registry& regions = registry::instance();
    std::string_view rest(input, size);
    std::size_t lines = 0;
    for (;;) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (crlf && line.ends_with('\r'))
            line.remove_suffix(1);
        if (lines < capacity)
            out[lines] = check_number(line, options, regions).reasons;
        ++lines;
        if (newline == std::string_view::npos)
            return lines;
        rest.remove_prefix(newline + 1);
    }
}

// The library's reasons as a JSON object of their codes and bits, in its order; into velunor_text. The package's
// build writes it into index.js, so that its list of reasons is the library's.
void velunor_reason_list()
{
    text.clear();
    json_object list;
    for (reason r : all_reasons)
        list.integer_or_null(reason_code(r), true, r);
}

// One number's row, as velunor-cli's JSON row, with the messages of its reasons; into velunor_text. Its `input`
// is null, for JavaScript to put the caller's string there: the text stays bounded however long the input.
void velunor_check(const char* input_data, std::size_t size, int year, int month, int day, int rule)
{
    const std::string_view input(input_data, size);
    const check_options options = options_of(year, month, day, rule);
    const registry& regions = registry::instance();
    const check_result r = check_number(input, options, regions);
    const division d = named_place(r, options, regions);
    std::string reasons, notes;
    std::vector<std::string> messages;
    for (reason reason : all_reasons)
        if (r.reasons & reason) {
            reasons.append(reasons.empty() ? "" : ";").append(reason_code(reason));
            messages.push_back(reason_message(reason, input, r, options));
        }
    for (note note : all_notes)
        if (r.notes & note)
            notes.append(notes.empty() ? "" : ";").append(note_code(note));
    char date[10];
    format_iso_date(r.birth, date);
    text.clear();
    json_object row;
    row.null("input");
    row.string_or_null("number", r.has_number, std::string_view(r.number.data(), 18));
    row.boolean("valid", r.valid());
    row.name_or_null("kind", kind_code(r.number_kind));
    row.list("reasons", reasons);
    row.list("notes", notes);
    // A foreigner's number names its accepting province's code.
    row.string_or_null("code", r.has_code,
                       digits_text(r.number_kind == kind::foreign_2023 ? r.office_code() : r.code, 6));
    row.name_or_null("province", d.province);
    row.name_or_null("prefecture", d.prefecture);
    row.name_or_null("county", d.county);
    row.integer_or_null("abolished", d.until != 0, d.until);
    row.list("successors", d.successors);
    row.string_or_null("birth_date", r.has_date, std::string_view(date, 10));
    row.integer_or_null("age", r.has_date && !(r.reasons & reason_future), age_on(r.birth, options.as_of));
    row.string_or_null("sex", r.has_sequence, sex_name(r.male()));
    row.string_or_null("sequence", r.has_sequence, digits_text(static_cast<std::uint32_t>(r.sequence), 3));
    row.string_or_null("check_character", r.right_check != 0, std::string_view(&r.right_check, 1));
    const nationality* n = r.nation();
    row.string_or_null("nationality", n != nullptr, n ? digits_text(static_cast<std::uint32_t>(n->numeric), 3) : "");
    write_nation(row, n);
    // Beyond velunor-cli's row: the messages its text output gives for the reasons.
    row.strings("messages", messages);
}

// Plans a make call; 0 when it can be made (then velunor_plan_count and velunor_made), else 1 with the
// message in velunor_text.
// Absent texts have a null pointer; the seed comes in two halves, as JavaScript numbers hold 53 bits.
int velunor_plan(const char* kind_text, std::size_t kind_size, const char* region, std::size_t region_size,
                 const char* nationality_text, std::size_t nationality_size, const char* born, std::size_t born_size,
                 const char* age, std::size_t age_size, const char* invalid, std::size_t invalid_size, int only_sex,
                 int codes, double count, int all, int has_seed, std::uint32_t seed_high, std::uint32_t seed_low,
                 int year, int month, int day)
{
    make_request request;
    request.count = static_cast<std::uint64_t>(count);
    request.all = all != 0;
    if (kind_text)
        request.kind.emplace(kind_text, kind_size);
    if (region)
        request.region.emplace(region, region_size);
    if (nationality_text)
        request.nationality.emplace(nationality_text, nationality_size);
    if (invalid)
        request.invalid.emplace(invalid, invalid_size);
    if (born)
        request.born.emplace(born, born_size);
    if (age)
        request.age.emplace(age, age_size);
    if (only_sex >= 0)
        request.only_sex = only_sex == 0 ? sex::male : sex::female;
    request.codes = static_cast<code_set>(codes);
    if (has_seed)
        request.seed = (static_cast<std::uint64_t>(seed_high) << 32) | seed_low;
    plan.reset();
    auto planned = plan_make(request, civil_date{year, month, day}, registry::instance());
    if (!planned) {
        // velunor-cli's message with the option named without its dashes.
        const make_failure& f = planned.cause();
        text = std::string(part_name(f.part)) + (f.part == make_part::count ? " " : ": ") + f.message;
        return 1;
    }
    plan.emplace(std::move(planned).value());
    plan_kinds = kind_text || invalid;
    return 0;
}

double velunor_plan_count()
{
    return plan ? static_cast<double>(plan->count()) : 0;
}

// Whether the plan's numbers carry faults, and so differ in length (velunor_made_lines, not velunor_made).
int velunor_plan_faults()
{
    return plan && !plan->faults().empty() ? 1 : 0;
}

// Numbers first to first + n - 1 of a plan without faults, 18 characters each, into `out`.
void velunor_made(char* out, double first, std::uint32_t n)
{
    const auto start = static_cast<std::uint64_t>(first);
    for (std::uint64_t i = 0; i < n; ++i, out += 18) {
        const drawn d = plan->at(start + i);
        compose(d.code, d.birth.year, d.birth.month, d.birth.day, d.sequence, out);
    }
}

// The same numbers of any plan, a near miss of 17 or 19 characters too, each ended by '\n', into velunor_text.
void velunor_made_lines(double first, std::uint32_t n)
{
    const auto start = static_cast<std::uint64_t>(first);
    text.clear();
    for (std::uint64_t i = 0; i < n; ++i)
        text.append(plan->number(start + i).text()).append(1, '\n');
}

// The same numbers as rows of velunor-cli's make (a JSON array), into velunor_text.
void velunor_made_rows(double first, std::uint32_t n)
{
    const auto start = static_cast<std::uint64_t>(first);
    text.assign("[");
    for (std::uint64_t i = 0; i < n; ++i) {
        if (i > 0)
            text += ',';
        write_made(*plan, start + i);
    }
    text += ']';
}

// The divisions of the history (or of the 2009 list), those in use in `year` when it is not -1, and those
// whose code starts with the query's digits or that the query names; rows of velunor-cli's regions.
void velunor_regions(const char* query_data, std::size_t query_size, int year, int list_2009)
{
    division_listing listing;
    listing.list_2009 = list_2009 != 0;
    if (year >= 0)
        listing.in_use_year = year;
    if (query_data)
        listing.query = std::string_view(query_data, query_size);
    text.assign("[");
    bool first = true;
    for (const division& d : list_divisions(registry::instance(), listing)) {
        const std::string code = digits_text(d.code, 6);
        if (!first)
            text += ',';
        first = false;
        const std::string_view name = own_name(d);
        json_object row;
        row.string("code", code);
        row.string("province", d.province);
        row.string_or_null("prefecture", !d.prefecture.empty() && d.level != division_level::province, d.prefecture);
        row.string("name", name);
        row.string("level", level_name(d.level));
        row.integer_or_null("from", d.from != 0, d.from);
        row.integer_or_null("until", d.until != 0, d.until);
        row.list("successors", d.successors);
    }
    text += ']';
}

// The date in China Standard Time at an instant given in seconds since 1970 (a double: no 64-bit integers
// cross into JavaScript), as YYYYMMDD.
int velunor_china_date(double seconds)
{
    const civil_date d = china_date(static_cast<std::int64_t>(seconds));
    return d.year * 10000 + d.month * 100 + d.day;
}

// A calendar date's text as YYYYMMDD, 0 when it is not one.
int velunor_parse_date(const char* input, std::size_t size)
{
    const auto d = parse_iso_date({input, size});
    return d ? d->year * 10000 + d->month * 100 + d->day : 0;
}

} // extern "C"
