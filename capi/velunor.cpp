// The C interface over the identity-number library: queries with options by name, rows as cells, errors as values.
#include "velunor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "compact.hpp"
#include "dates.hpp"
#include "layout.hpp"
#include "make.hpp"
#include "mask.hpp"
#include "regions.hpp"
#include "rows.hpp"
#include "words.hpp"

using namespace velunor::idnumber;

namespace {

// Every kind of query takes "lang" too (lang_option): the language of its messages.
constexpr std::array<std::string_view, 3> check_options_names{"as_of", "regions", "compact"};
// The names a make accepts. prepare_make reads each of them, so a new option needs an entry here
// and its reading there; without the entry, velunor_query_set refuses it as unknown.
constexpr std::array<std::string_view, 12> make_options_names{
    "as_of", "count", "all", "kind", "region", "nationality", "born", "age", "sex", "codes", "invalid", "seed"};
constexpr std::array<std::string_view, 3> regions_options_names{"query", "as_of", "codes"};
constexpr std::array<std::string_view, 6> mask_options_names{"as_of", "key",     "tweak",
                                                             "keep",  "edition", "small_domain"};
constexpr std::string_view lang_option = "lang";

// A mask query's rows: each kind's classes.
constexpr std::array<field, 5> mask_fields{{{"kind", cell_type::plain},
                                            {"keep", cell_type::plain},
                                            {"smallest", cell_type::integer},
                                            {"largest", cell_type::integer},
                                            {"smallest_class", cell_type::text}}};

// Overwrites a secret's bytes in a way the compiler keeps.
void wipe(std::string& secret)
{
    // Writes through a volatile pointer can't be dropped as dead stores, even when the string is
    // destroyed right afterwards.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        bytes[i] = 0;
}

} // namespace

// The state behind the C handle. Options are kept as text until velunor_query_prepare turns them
// into the parts of one kind: a check's options, a make's plan, a listing's divisions, or a mask's
// classes and masker. A row function then fills the current row, which the cell functions read.
// The parts of the other kinds stay empty.
struct velunor_query {
    velunor_kind kind = VELUNOR_CHECK;
    std::vector<std::pair<std::string, std::string>> options; // those set, in the order first set
    std::string message, failed_option;
    // True only after a prepare that succeeded, and false again as soon as an option is set. The
    // functions that use the prepared parts test it first.
    bool prepared = false;

    // A check's options, and its current row: the input as given, what checking it found, the place it names.
    check_options checking;
    // A view of the caller's bytes, not a copy.
    std::string_view input;
    check_result checked;
    division place;
    std::optional<check_row> check_cells;

    // A make's plan and current number.
    std::optional<make_plan> plan;
    // Kept here and not in a local variable, because made_cells is built from it and is read by
    // later calls.
    made current;
    std::optional<made_row> made_cells;

    // A listing's divisions and current one.
    std::vector<division> divisions;
    std::optional<region_row> region_cells;

    // A mask's masker (none without a key), the kinds' classes and the current one's cells.
    std::optional<masker> masking;
    std::vector<mask_classes> classes;
    std::size_t class_row = 0;
    // Tells whether class_row is a chosen row; index 0 alone couldn't say so.
    bool has_class_row = false;
    std::string class_keep;
    // The digits of the two sizes. They live in the query so that the pointers velunor_cell hands
    // out still hold after it returns.
    integer_text smallest_text{}, largest_text{};

    velunor_query() = default;
    // There is one owner: velunor_query_new makes the query and velunor_query_free deletes it.
    // Without copies there is also no second set of option values to wipe.
    velunor_query(const velunor_query&) = delete;
    velunor_query& operator=(const velunor_query&) = delete;
    ~velunor_query()
    {
        // A value may be a masking key, so each one is overwritten before its memory is given
        // back.
        for (auto& [key, value] : options)
            wipe(value);
    }

    // Returns null for an option that isn't set, which differs from one set to an empty text. The
    // pointer holds until the options change.
    const std::string* option(std::string_view name) const
    {
        for (const auto& [key, value] : options)
            if (key == name)
                return &value;
        return nullptr;
    }
    // The language of the query's messages: its "lang" when that names one (prepare refuses one that does not).
    language lang() const
    {
        const std::string* named = option(lang_option);
        // A word that names no language falls back to English, so that even the refusal of that
        // word has a language to be said in.
        return named ? parse_language(*named).value_or(language::english) : language::english;
    }
    // Returns the status it is given, so a caller can record the failure and leave in one
    // statement. Without `about`, the failed option becomes empty, and no earlier name lingers.
    int fail(int status, std::string why, std::string_view about = {})
    {
        message = std::move(why);
        failed_option = about;
        return status;
    }
    // Puts the library's failure into words in the query's own language.
    int fail(int status, const failure& why, std::string_view about = {})
    {
        return fail(status, why.in(lang()), about);
    }
    // Clears what an earlier failure left, so a message is never read beside a VELUNOR_OK.
    int succeed()
    {
        message.clear();
        failed_option.clear();
        return VELUNOR_OK;
    }
};

namespace {

// Runs `work`, turning what the library throws (only its allocations can) into a status.
template <class Work>
int guarded(velunor_query* query, Work&& work) noexcept
{
    // Tested before `work` runs, so the lambdas below may dereference the query at once.
    if (!query)
        return VELUNOR_MISUSE;
    // The callers are C functions, and no exception may pass through them.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return query->fail(VELUNOR_NO_MEMORY, say(query->lang(), "out of memory"));
    } catch (const std::exception& e) {
        return query->fail(VELUNOR_MISUSE, e.what());
    } catch (...) {
        return query->fail(VELUNOR_MISUSE, say(query->lang(), "an unknown failure"));
    }
}

bool known_option(velunor_kind kind, std::string_view name)
{
    if (name == lang_option)
        return true;
    // Generic because the name lists differ in length, and so in type.
    const auto in = [&](const auto& names) {
        for (std::string_view n : names)
            if (n == name)
                return true;
        return false;
    };
    switch (kind) {
    case VELUNOR_CHECK:
        return in(check_options_names);
    case VELUNOR_MAKE:
        return in(make_options_names);
    case VELUNOR_REGIONS:
        return in(regions_options_names);
    case VELUNOR_MASK:
        return in(mask_options_names);
    }
    // A kind with no case above has no options but `lang`.
    return false;
}

// The as-of date, required by a check and a make: no clock is read here.
int read_as_of(velunor_query& q, bool required, std::optional<civil_date>& out)
{
    const std::string* text = q.option("as_of");
    if (!text) {
        if (required)
            return q.fail(VELUNOR_BAD_VALUE, say(q.lang(), "the as-of date is required (YYYY-MM-DD)"), "as_of");
        return VELUNOR_OK;
    }
    // An empty result means that the text is no date. On success `out` holds a value, which is why
    // the callers that require the date may dereference it.
    out = parse_iso_date(*text);
    if (!out)
        return q.fail(VELUNOR_BAD_VALUE,
                      say(q.lang(), "not a calendar date (YYYY-MM-DD): {text}", {{"text", quoted(*text)}}), "as_of");
    return VELUNOR_OK;
}

// A failed reading of an option's word.
template <class T>
int word_failed(velunor_query& q, const result<T>& read, std::string_view name)
{
    return q.fail(VELUNOR_BAD_VALUE, read.cause(), name);
}

// A true or false option's word, into `value`; VELUNOR_OK, or the failure of another word.
int read_boolean(velunor_query& q, std::string_view name, bool& value)
{
    // An absent option leaves `value` alone, so the default is whatever the caller put there.
    const std::string* word = q.option(name);
    if (!word)
        return VELUNOR_OK;
    // Only these two words count; yes, 1 or True are refused.
    if (*word != "true" && *word != "false")
        return q.fail(VELUNOR_BAD_VALUE,
                      say(q.lang(), "{word} not in {choices}", {{"word", quoted(*word)}, {"choices", "{false,true}"}}),
                      name);
    value = *word == "true";
    return VELUNOR_OK;
}

// Every kind's "lang": one that names no language is refused, as any other word.
int read_lang(velunor_query& q)
{
    // Run by velunor_query_prepare before the reading of any other option, so a bad language is
    // reported first.
    if (const std::string* named = q.option(lang_option)) {
        const auto read = read_language(*named);
        if (!read)
            return word_failed(q, read, lang_option);
    }
    return VELUNOR_OK;
}

int prepare_check(velunor_query& q)
{
    std::optional<civil_date> as_of;
    if (const int status = read_as_of(q, true, as_of))
        return status;
    // Assigns the whole struct, not just two fields. Otherwise `compact` from an earlier prepare
    // would survive the removal of its option, since read_boolean leaves the value alone when
    // there is none.
    q.checking = {*as_of, region_rule::strict};
    q.checking.lang = q.lang();
    if (const std::string* rule = q.option("regions")) {
        const auto read = parse_region_rule(*rule);
        if (!read)
            return word_failed(q, read, "regions");
        q.checking.regions = read.value();
    }
    // Last, so that its status is also the status of the whole reading.
    return read_boolean(q, "compact", q.checking.compact);
}

// Reads the options into a make_request and has plan_make turn it into a plan. Words with a fixed
// form are parsed here, one by one, and the first bad one ends the reading. The plan is stored
// only when everything succeeded.
int prepare_make(velunor_query& q)
{
    std::optional<civil_date> as_of;
    if (const int status = read_as_of(q, true, as_of))
        return status;
    make_request request;
    if (const int status = read_boolean(q, "all", request.all))
        return status;
    if (const std::string* count = q.option("count")) {
        // Read after `all` for this test: a count together with all=true is refused, while
        // all=false leaves the count in force.
        if (request.all)
            return q.fail(VELUNOR_BAD_VALUE, say(q.lang(), "excludes all"), "count");
        // The second argument is the least value allowed: 1 for a count, so 0 is refused, but 0
        // for a seed.
        const auto read = parse_whole_number(*count, 1);
        if (!read)
            return word_failed(q, read, "count");
        request.count = read.value();
    }
    if (const std::string* seed = q.option("seed")) {
        const auto read = parse_whole_number(*seed, 0);
        if (!read)
            return word_failed(q, read, "seed");
        request.seed = read.value();
    } else if (!request.all) {
        // Only when neither a seed nor all numbers were asked for. With `all`, the request keeps
        // its default seed.
        request.seed = fresh_seed();
    }
    if (const std::string* sex = q.option("sex")) {
        const auto read = parse_sex(*sex);
        if (!read)
            return word_failed(q, read, "sex");
        request.only_sex = read.value();
    }
    if (const std::string* codes = q.option("codes")) {
        const auto read = parse_code_set(*codes);
        if (!read)
            return word_failed(q, read, "codes");
        request.codes = read.value();
    }
    // These texts are passed on unread; plan_make judges them, and an absent option leaves the
    // field empty.
    const auto text = [&](std::string_view name, std::optional<std::string>& into) {
        if (const std::string* value = q.option(name))
            into = *value;
    };
    text("kind", request.kind);
    text("region", request.region);
    text("nationality", request.nationality);
    text("born", request.born);
    text("age", request.age);
    text("invalid", request.invalid);
    // Failures that depend on several options come from here, such as a count of 501 where 500
    // numbers fit. The part named by the cause becomes the failed option.
    auto planned = plan_make(request, *as_of, registry::instance());
    if (!planned)
        return q.fail(VELUNOR_BAD_VALUE, planned.error(q.lang()), part_name(planned.cause().part));
    q.plan.emplace(std::move(planned).value());
    return VELUNOR_OK;
}

int prepare_regions(velunor_query& q)
{
    std::optional<civil_date> as_of;
    // The date is optional for a listing. If it is there, only its year is used, to set
    // in_use_year below.
    if (const int status = read_as_of(q, false, as_of))
        return status;
    division_listing listing;
    if (const std::string* codes = q.option("codes")) {
        if (*codes != "2009")
            return q.fail(VELUNOR_BAD_VALUE,
                          say(q.lang(), "{word} not in {choices}", {{"word", quoted(*codes)}, {"choices", "{2009}"}}),
                          "codes");
        listing.list_2009 = true;
    }
    if (as_of)
        listing.in_use_year = as_of->year;
    if (const std::string* query = q.option("query"))
        listing.query = *query;
    // The listing is made once, here; velunor_query_count and velunor_query_row only read the
    // stored result.
    q.divisions = list_divisions(registry::instance(), listing);
    return VELUNOR_OK;
}

// Describes the classes first and makes a masker only when a key is set. A query without a key can
// therefore be prepared to list its classes, while velunor_mask and velunor_mask_lines refuse it.
int prepare_mask(velunor_query& q)
{
    std::optional<civil_date> as_of;
    if (const int status = read_as_of(q, true, as_of))
        return status;
    mask_options options;
    options.as_of = *as_of;
    if (const std::string* tweak = q.option("tweak"))
        options.tweak = *tweak;
    if (const std::string* edition = q.option("edition"))
        options.edition = *edition;
    if (const std::string* keep = q.option("keep")) {
        const auto read = parse_keep(*keep);
        if (!read)
            return word_failed(q, read, "keep");
        options.keep = read.value();
    }
    if (const int status = read_boolean(q, "small_domain", options.allow_small_domain))
        return status;
    const registry& regions = registry::instance();
    // Comes before the key is read, so a bad keep or edition is reported whether or not there is a
    // key.
    auto described = describe_mask_classes(options, regions);
    if (!described)
        return q.fail(VELUNOR_BAD_VALUE, described.cause(), q.option("edition") ? "edition" : "keep");
    q.classes = std::move(described).value();
    if (const std::string* text = q.option("key")) {
        auto key = parse_mask_key(*text);
        if (!key)
            return q.fail(VELUNOR_BAD_VALUE, key.cause(), "key");
        auto made = masker::create(key.value(), options, regions);
        // Cleared as soon as the masker exists and before the result is looked at, so the refusal
        // below leaves with the bytes cleared too.
        key.value().fill(0);
        if (!made)
            return q.fail(VELUNOR_BAD_VALUE, made.cause(), "keep");
        q.masking.emplace(std::move(made).value());
    }
    return VELUNOR_OK;
}

// The current class row's cell.
cell class_cell(const velunor_query& q, std::size_t i)
{
    if (!q.has_class_row)
        return {};
    const mask_classes& c = q.classes[q.class_row];
    // Gives the size both as text and as a number. The view is made from a C string and ends at
    // the NUL that snprintf wrote in velunor_query_row.
    const auto integer = [](std::uint64_t value, const integer_text& text) {
        return cell{cell_type::integer, true, std::string_view(text.data()), static_cast<std::int64_t>(value)};
    };
    // The cases follow the order of mask_fields; a field added or moved there has to be moved here
    // as well.
    switch (i) {
    case 0:
        return {cell_type::plain, true, kind_code(c.number_kind), 0};
    case 1:
        return {cell_type::plain, true, q.class_keep, 0};
    case 2:
        return integer(c.smallest, q.smallest_text);
    case 3:
        return integer(c.largest, q.largest_text);
    case 4:
        return {cell_type::text, true, c.smallest_class, 0};
    }
    return {};
}

// The fields of a query's rows, and how many of them a table's row has.
const field* fields_of(const velunor_query& q, std::size_t& all, std::size_t& table)
{
    switch (q.kind) {
    case VELUNOR_CHECK:
        all = check_fields.size();
        table = check_table_fields;
        return check_fields.data();
    case VELUNOR_MAKE:
        all = make_fields.size();
        // Depends on the plan: the full width only when kinds were asked for. Before a prepare
        // there is no plan, and the narrower width of a resident's number is given.
        table = q.plan && q.plan->kinds_asked() ? make_fields.size() : make_resident_fields;
        return make_fields.data();
    case VELUNOR_REGIONS:
        all = table = region_fields.size();
        return region_fields.data();
    case VELUNOR_MASK:
        all = table = mask_fields.size();
        return mask_fields.data();
    }
    all = table = 0;
    return nullptr;
}

// The current row's cell, absent when there is no current row.
cell current_cell(const velunor_query& q, std::size_t i)
{
    switch (q.kind) {
    case VELUNOR_CHECK:
        // An empty cell has `present` unset, which velunor_cell turns into NULL.
        return q.check_cells ? q.check_cells->at(i) : cell{};
    case VELUNOR_MAKE:
        return q.made_cells ? q.made_cells->at(i) : cell{};
    case VELUNOR_REGIONS:
        return q.region_cells ? q.region_cells->at(i) : cell{};
    case VELUNOR_MASK:
        return class_cell(q, i);
    }
    return {};
}

// A text made into a caller's room of `capacity` bytes, NUL-terminated, snprintf's way; nothing allocated.
std::size_t into_room(const char* text, std::size_t size, char* out, std::size_t capacity,
                      std::size_t (*make)(std::string_view, char*, std::size_t)) noexcept
{
    // A null pointer is accepted only with a size of 0: no text at all, or no room because only
    // the size is asked for.
    if ((!text && size != 0) || (!out && capacity != 0))
        return 0;
    // One byte is held back for the NUL. The test for 0 keeps the subtraction from wrapping round
    // to a huge room.
    const std::size_t whole = make({text ? text : "", size}, out, capacity == 0 ? 0 : capacity - 1);
    // The NUL goes after the text, or into the last byte when the text was cut. With 20 characters
    // and a room of 8, seven are written, the NUL is at index 7, and 20 is returned.
    if (capacity != 0)
        out[std::min(whole, capacity - 1)] = '\0';
    return whole;
}

// Drops the current row of every kind. It has to run before the data behind a row changes, since
// the cells are built from the plan, the divisions and the current number.
void clear_rows(velunor_query& q)
{
    q.check_cells.reset();
    q.made_cells.reset();
    q.region_cells.reset();
    q.has_class_row = false;
}

} // namespace

extern "C" {

const char* velunor_version(void)
{
    return VELUNOR_VERSION;
}

int velunor_query_new(velunor_query** query, int kind)
{
    // A range test, which counts on VELUNOR_CHECK being the lowest kind and VELUNOR_MASK the
    // highest. On misuse the caller's pointer isn't written.
    if (!query || kind < VELUNOR_CHECK || kind > VELUNOR_MASK)
        return VELUNOR_MISUSE;
    *query = new (std::nothrow) velunor_query{};
    if (!*query)
        return VELUNOR_NO_MEMORY;
    (*query)->kind = static_cast<velunor_kind>(kind);
    return VELUNOR_OK;
}

void velunor_query_free(velunor_query* query)
{
    delete query;
}

// Sets, replaces or removes one option. Values are only stored here; whether a word makes sense is
// found out by velunor_query_prepare. A null value of size 0 removes the option, while a pointer
// with size 0 sets an empty text.
int velunor_query_set(velunor_query* query, const char* name, const char* value, size_t size)
{
    return guarded(query, [&] {
        velunor_query& q = *query;
        if (!name)
            return q.fail(VELUNOR_MISUSE, say(q.lang(), "an option needs a name"));
        const std::string_view key(name);
        // Returns before anything is changed, so an unknown name leaves a prepared query prepared.
        if (!known_option(q.kind, key))
            return q.fail(VELUNOR_UNKNOWN_OPTION, say(q.lang(), "no such option: {name}", {{"name", quoted(key)}}),
                          key);
        if (!value && size != 0)
            return q.fail(VELUNOR_MISUSE, say(q.lang(), "a null value of some size"), key);
        // From here on the options differ from those last prepared, so the current row goes and
        // the query must be prepared again.
        clear_rows(q);
        q.prepared = false;
        // Removes the old entry before the new one is added, which keeps each name in the list at
        // most once. The old value is wiped first, as it may be a key.
        std::erase_if(q.options, [&](auto& option) {
            if (option.first != key)
                return false;
            wipe(option.second);
            return true;
        });
        if (value)
            q.options.emplace_back(std::string(key), std::string(value, size));
        return q.succeed();
    });
}

// Builds everything the options describe, from nothing each time. It may be called again after any
// change, and a failure leaves the query unprepared with its message and failed option set.
int velunor_query_prepare(velunor_query* query)
{
    return guarded(query, [&] {
        velunor_query& q = *query;
        // Rows go before the plan and the divisions they were built from.
        clear_rows(q);
        q.prepared = false;
        q.plan.reset();
        q.divisions.clear();
        q.masking.reset();
        q.classes.clear();
        int status = read_lang(q);
        if (status != VELUNOR_OK)
            return status;
        switch (q.kind) {
        case VELUNOR_CHECK:
            status = prepare_check(q);
            break;
        case VELUNOR_MAKE:
            status = prepare_make(q);
            break;
        case VELUNOR_REGIONS:
            status = prepare_regions(q);
            break;
        case VELUNOR_MASK:
            status = prepare_mask(q);
            break;
        }
        if (status != VELUNOR_OK)
            return status;
        // Set only here, after the kind's own reading succeeded.
        q.prepared = true;
        return q.succeed();
    });
}

const char* velunor_query_message(const velunor_query* query)
{
    // The pointer leads into the query: it holds until a later call changes the message or frees
    // the query.
    return query ? query->message.c_str() : "no query";
}

const char* velunor_query_failed_option(const velunor_query* query)
{
    return query ? query->failed_option.c_str() : "";
}

size_t velunor_query_fields(const velunor_query* query)
{
    // Needs no prepared query: the fields depend on the kind alone.
    std::size_t all = 0, table = 0;
    if (query)
        fields_of(*query, all, table);
    return all;
}

size_t velunor_query_table_fields(const velunor_query* query)
{
    std::size_t all = 0, table = 0;
    if (query)
        fields_of(*query, all, table);
    return table;
}

const char* velunor_query_field_name(const velunor_query* query, size_t i)
{
    std::size_t all = 0, table = 0;
    const field* fields = query ? fields_of(*query, all, table) : nullptr;
    // The name is handed out as a C string, so the names in the field tables must end in a NUL, as
    // the literals in mask_fields do.
    return fields && i < all ? fields[i].name.data() : nullptr;
}

int velunor_query_field_type(const velunor_query* query, size_t i)
{
    std::size_t all = 0, table = 0;
    const field* fields = query ? fields_of(*query, all, table) : nullptr;
    // -1 is no cell type, which marks an index past the last field.
    return fields && i < all ? static_cast<int>(fields[i].type) : -1;
}

// Returns the reasons as a bit set, 0 for a valid number. An unprepared query gives 0 as well, so
// a caller must first have seen prepare succeed.
unsigned velunor_check_reasons(const velunor_query* query, const char* number, size_t size)
{
    if (!query || query->kind != VELUNOR_CHECK || !query->prepared || (!number && size != 0))
        return 0;
    return check_number({number ? number : "", size}, query->checking, registry::instance()).reasons;
}

size_t velunor_check_lines(const velunor_query* query, const char* text, size_t size, uint16_t* out, size_t capacity,
                           int crlf)
{
    if (!query || query->kind != VELUNOR_CHECK || !query->prepared || (!text && size != 0) || (!out && capacity != 0))
        return 0;
    const registry& regions = registry::instance();
    std::string_view rest(text ? text : "", size);
    std::size_t lines = 0;
    // Goes round once per line and leaves at the one without a newline. An empty text therefore
    // counts as one line, and a text that ends in a newline has an empty last line that is counted
    // too: "1\n" gives 2.
    for (;;) {
        const std::size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        if (crlf && line.ends_with('\r'))
            line.remove_suffix(1);
        // Lines past the capacity are counted but not checked, so the result may exceed the
        // capacity and tells a caller how much room is needed.
        if (lines < capacity)
            out[lines] = check_number(line, query->checking, regions).reasons;
        ++lines;
        if (newline == std::string_view::npos)
            return lines;
        rest.remove_prefix(newline + 1);
    }
}

int velunor_check_row(velunor_query* query, const char* number, size_t size)
{
    return guarded(query, [&] {
        velunor_query& q = *query;
        if (q.kind != VELUNOR_CHECK)
            return q.fail(VELUNOR_MISUSE, say(q.lang(), "a check row of a query that is no check"));
        if (!q.prepared)
            return q.fail(VELUNOR_NOT_PREPARED, say(q.lang(), "the query is not prepared"));
        if (!number && size != 0)
            return q.fail(VELUNOR_MISUSE, say(q.lang(), "a null number of some size"));
        // Only after the tests above, so a refused call leaves the earlier row readable.
        clear_rows(q);
        // Still the caller's bytes: cells that view the input depend on that buffer staying alive
        // and unchanged while the row is read.
        q.input = std::string_view(number ? number : "", size);
        const registry& regions = registry::instance();
        q.checked = check_number(q.input, q.checking, regions);
        // Worked out before the cells, which take the place along with the result. All of them are
        // kept in the query for the later calls that read the row.
        q.place = named_place(q.checked, q.checking, regions);
        q.check_cells.emplace(q.input, q.checked, q.checking, q.place);
        return q.succeed();
    });
}

uint64_t velunor_query_count(const velunor_query* query)
{
    if (!query || !query->prepared)
        return 0;
    if (query->kind == VELUNOR_MAKE)
        return query->plan ? query->plan->count() : 0;
    if (query->kind == VELUNOR_REGIONS)
        return query->divisions.size();
    if (query->kind == VELUNOR_MASK)
        return query->classes.size();
    // A check has no rows of its own to count; its rows come from the numbers given to
    // velunor_check_row.
    return 0;
}

int velunor_query_row(velunor_query* query, uint64_t index)
{
    return guarded(query, [&] {
        velunor_query& q = *query;
        if (q.kind == VELUNOR_CHECK)
            return q.fail(VELUNOR_MISUSE,
                          say(q.lang(), "a check's rows are of the numbers it is given (velunor_check_row)"));
        if (!q.prepared)
            return q.fail(VELUNOR_NOT_PREPARED, say(q.lang(), "the query is not prepared"));
        // Ends the call before the current row is cleared, so the row chosen before is still there
        // after an index out of range.
        if (index >= velunor_query_count(query))
            return q.fail(VELUNOR_OUT_OF_RANGE, say(q.lang(), "row {index} is past the last of {count}",
                                                    {{"index", std::to_string(index)},
                                                     {"count", std::to_string(velunor_query_count(query))}}));
        clear_rows(q);
        if (q.kind == VELUNOR_MAKE) {
            // The number is worked out from its index, so rows may be asked for in any order.
            q.current = q.plan->number(index);
            q.made_cells.emplace(*q.plan, q.current);
        } else if (q.kind == VELUNOR_MASK) {
            q.class_row = static_cast<std::size_t>(index);
            const mask_classes& c = q.classes[q.class_row];
            q.class_keep = keep_list(c.keep);
            // Written out now, so that class_cell has only to point at the digits.
            std::snprintf(q.smallest_text.data(), q.smallest_text.size(), "%llu",
                          static_cast<unsigned long long>(c.smallest));
            std::snprintf(q.largest_text.data(), q.largest_text.size(), "%llu",
                          static_cast<unsigned long long>(c.largest));
            q.has_class_row = true;
        } else {
            q.region_cells.emplace(q.divisions[static_cast<std::size_t>(index)]);
        }
        return q.succeed();
    });
}

// Writes the number with no NUL and returns its length, or 0 when there is nothing to write. It
// takes no room size, so the caller must provide for the longest number.
size_t velunor_make_number(const velunor_query* query, uint64_t index, char* out)
{
    if (!query || query->kind != VELUNOR_MAKE || !query->prepared || !out || index >= query->plan->count())
        return 0;
    if (query->plan->faults().empty()) { // the common case, without a near miss's work
        const drawn d = query->plan->at(index);
        compose(d.code, d.birth.year, d.birth.month, d.birth.day, d.sequence, out);
        return 18;
    }
    // A number with a fault may have another length than 18, so the length comes from the number
    // itself.
    const made m = query->plan->number(index);
    std::memcpy(out, m.characters.data(), m.length);
    return m.length;
}

size_t velunor_make_lines(const velunor_query* query, uint64_t first, char* out, size_t room)
{
    if (!query || query->kind != VELUNOR_MAKE || !query->prepared || !out)
        return 0;
    const make_plan& plan = *query->plan;
    std::size_t written = 0;
    if (plan.faults().empty()) { // 18 characters each, composed straight into the output
        // Stops at the last number or when fewer than 19 bytes are left. A room of 64 takes three
        // lines, 57 bytes. To go on, a caller adds written / 19 to `first`.
        for (std::uint64_t i = first; i < plan.count() && room - written >= 19; ++i, written += 19) {
            const drawn d = plan.at(i);
            compose(d.code, d.birth.year, d.birth.month, d.birth.day, d.sequence, out + written);
            out[written + 18] = '\n';
        }
        return written;
    }
    // Asks for 20 bytes before each line, enough for 19 characters and the newline, because the
    // length isn't known before the number is made.
    for (std::uint64_t i = first; i < plan.count() && room - written >= 20; ++i) {
        written += velunor_make_number(query, i, out + written);
        out[written++] = '\n';
    }
    return written;
}

// Masks or unmasks one text into `out`, at the same length. The result is the size of the text, or
// 0 on misuse or an exception. Since an empty text also gives 0, the outcome is what tells success
// from failure.
size_t velunor_mask(const velunor_query* query, const char* in, size_t size, char* out, size_t room, int direction,
                    int* outcome)
{
    const auto failed = [&] {
        if (outcome)
            *outcome = VELUNOR_MASK_FAILED;
        return std::size_t{0};
    };
    if (!query || query->kind != VELUNOR_MASK || !query->prepared || !query->masking || (!in && size != 0) ||
        (direction != VELUNOR_TO_PSEUDONYM && direction != VELUNOR_TO_ORIGINAL))
        return failed();
    // Returns the size that is needed although nothing was written, so a caller can get a larger
    // room and try again.
    if (room < size || (!out && size != 0)) {
        if (outcome)
            *outcome = VELUNOR_MASK_FAILED;
        return size;
    }
    const std::string_view text(in ? in : "", size);
    try { // a near miss's walk may allocate: nothing is thrown across
        const mask_outcome done = direction == VELUNOR_TO_PSEUDONYM ? query->masking->mask_to(text, out)
                                                                    : query->masking->unmask_to(text, out);
        if (outcome)
            *outcome = static_cast<int>(done);
        return size;
    } catch (...) {
        return failed();
    }
}

// Masks line by line, with each output line at the same offset as its input line. It returns
// `size` when done, or 0 if refused or if an exception ended the walk. `counts` is added to and
// never reset, so one array can gather the totals of several calls.
size_t velunor_mask_lines(const velunor_query* query, const char* text, size_t size, char* out, size_t room,
                          int direction, uint64_t* counts)
{
    if (!query || query->kind != VELUNOR_MASK || !query->prepared || !query->masking || (!text && size != 0) ||
        (!out && size != 0) || room < size || (direction != VELUNOR_TO_PSEUDONYM && direction != VELUNOR_TO_ORIGINAL))
        return 0;
    const masker& m = *query->masking;
    std::size_t at = 0;
    try { // a near miss's walk may allocate: nothing is thrown across
        while (at < size) {
            const char* newline = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
            std::size_t end = newline ? static_cast<std::size_t>(newline - text) : size;
            std::size_t line_end = end;
            // A CR belongs to the line ending only before a newline; at the end of the text it is
            // part of the line. The test against `at` keeps an empty line from looking at the byte
            // before it.
            if (newline && line_end > at && text[line_end - 1] == '\r')
                --line_end;
            const std::string_view line(text + at, line_end - at);
            const mask_outcome done =
                direction == VELUNOR_TO_PSEUDONYM ? m.mask_to(line, out + at) : m.unmask_to(line, out + at);
            if (counts)
                ++counts[static_cast<std::size_t>(done)];
            // Copies the ending as it came: two bytes for CR LF, one for a bare newline, none at
            // the end of the text. For "N/A\r\n" the newline is at 4 and line_end is 3, so bytes 3
            // and 4 are copied.
            std::memcpy(out + line_end, text + line_end, (newline ? end + 1 : end) - line_end);
            at = newline ? end + 1 : end;
        }
    } catch (...) {
        return 0;
    }
    return size;
}

const char* velunor_cell(const velunor_query* query, size_t field, size_t* size)
{
    // Set first, so each return of NULL below comes with a size of 0.
    if (size)
        *size = 0;
    if (!query || field >= velunor_query_fields(query))
        return nullptr;
    const cell c = current_cell(*query, field);
    if (!c.present)
        return nullptr;
    if (size)
        *size = c.text.size();
    // An empty cell gives a pointer to an empty string, because an empty view may hold a null one,
    // and NULL is kept for an absent cell.
    return c.text.empty() ? "" : c.text.data();
}

int64_t velunor_cell_number(const velunor_query* query, size_t field)
{
    if (!query || field >= velunor_query_fields(query))
        return 0;
    return current_cell(*query, field).number;
}

size_t velunor_reason_count(void)
{
    return all_reasons.size();
}

// Goes by position in all_reasons, as velunor_reason_bit does, so one index gives both the code
// and the bit of a reason. NULL or 0 marks the end of the list.
const char* velunor_reason_code(size_t index)
{
    return index < all_reasons.size() ? reason_code(all_reasons[index]).data() : nullptr;
}

unsigned velunor_reason_bit(size_t index)
{
    return index < all_reasons.size() ? static_cast<unsigned>(all_reasons[index]) : 0u;
}

size_t velunor_compact(const char* text, size_t size, char* out, size_t capacity)
{
    return into_room(text, size, out, capacity, compact_to);
}

size_t velunor_format(const char* text, size_t size, char* out, size_t capacity)
{
    return into_room(text, size, out, capacity, format_number_to);
}

int32_t velunor_china_date(int64_t unix_seconds)
{
    const civil_date d = china_date(unix_seconds);
    // Packs the date as YYYYMMDD: 2026-12-21 becomes 20260000 + 1200 + 21 = 20261221. Such numbers
    // sort in the order of their dates.
    return d.year * 10000 + d.month * 100 + d.day;
}

} // extern "C"
