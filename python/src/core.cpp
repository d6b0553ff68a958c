// velunor._core: the identity-number library's checking, making and divisions, as the Python package calls them.
#include <pybind11/pybind11.h>

#include <Python.h>
#include <datetime.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "check.hpp"
#include "layout.hpp"
#include "make.hpp"
#include "regions.hpp"

namespace py = pybind11;
using namespace velunor::idnumber;

namespace {

// An argument the caller got wrong: Python's ValueError with velunor-cli's message.
[[noreturn]] void bad_argument(const std::string& message)
{
    throw py::value_error(message);
}

std::string_view utf8(py::handle text, const char* what)
{
    if (!PyUnicode_Check(text.ptr()))
        throw py::type_error(std::string(what) + " must be a str, not " + Py_TYPE(text.ptr())->tp_name);
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (!data)
        throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
}

// as_of: None for today in China Standard Time, a datetime.date, or "YYYY-MM-DD".
civil_date as_of_date(py::handle as_of)
{
    if (as_of.is_none())
        return china_date(std::time(nullptr));
    if (PyDate_Check(as_of.ptr()) && !PyDateTime_Check(as_of.ptr()))
        return {PyDateTime_GET_YEAR(as_of.ptr()), PyDateTime_GET_MONTH(as_of.ptr()), PyDateTime_GET_DAY(as_of.ptr())};
    if (!PyUnicode_Check(as_of.ptr()))
        throw py::type_error(std::string("as_of must be a datetime.date or a str, not ") +
                             Py_TYPE(as_of.ptr())->tp_name);
    const std::string_view text = utf8(as_of, "as_of");
    const auto date = parse_iso_date(text);
    if (!date)
        bad_argument("as_of: not a calendar date (YYYY-MM-DD): '" + std::string(text) + "'");
    return *date;
}

region_rule rule_of(std::string_view name)
{
    if (name == "strict")
        return region_rule::strict;
    if (name == "known")
        return region_rule::known;
    if (name == "off")
        return region_rule::off;
    bad_argument("regions: " + std::string(name) + " not in {known,off,strict}");
}

code_set codes_of(std::string_view name)
{
    if (name == "current")
        return code_set::current;
    if (name == "2009")
        return code_set::list_2009;
    if (name == "period")
        return code_set::period;
    bad_argument("codes: " + std::string(name) + " not in {2009,current,period}");
}

check_options options_of(py::handle as_of, std::string_view regions)
{
    return {as_of_date(as_of), rule_of(regions)};
}

py::object text_or_none(std::string_view s)
{
    return s.empty() ? py::object(py::none()) : py::object(py::str(s.data(), s.size()));
}

py::tuple list_of(std::string_view joined)
{
    std::vector<py::str> items;
    while (!joined.empty()) {
        const std::size_t semi = std::min(joined.find(';'), joined.size());
        items.emplace_back(joined.data(), semi);
        joined.remove_prefix(std::min(semi + 1, joined.size()));
    }
    py::tuple out(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        out[i] = items[i];
    return out;
}

// YYYY-MM-DD, also for a year datetime.date cannot hold (0) and a near miss's day that does not exist.
py::object iso_date(const civil_date& d)
{
    char text[10];
    format_iso_date(d, text);
    return py::str(text, 10);
}

std::string_view sex_name(bool male)
{
    return male ? "male" : "female";
}

py::tuple strings(const std::vector<std::string>& items)
{
    py::tuple out(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        out[i] = py::str(items[i]);
    return out;
}

// A nationality's four fields (numeric code, alpha-3, Chinese and English names), or four Nones.
py::tuple nationality_fields(const nationality* n)
{
    if (!n)
        return py::make_tuple(py::none(), py::none(), py::none(), py::none());
    return py::make_tuple(digits_text(n->numeric, 3), py::str(n->alpha_3), py::str(n->chinese), py::str(n->english));
}

// One number checked, as the fields of velunor-cli's row followed by the messages of its reasons.
py::tuple check(py::handle number, py::handle as_of, std::string_view regions)
{
    const std::string_view input = utf8(number, "number");
    const check_options options = options_of(as_of, regions);
    const registry& table = registry::instance();
    const check_result r = check_number(input, options, table);
    const division d = named_place(r, options, table);
    std::vector<std::string> reasons, notes, messages;
    for (reason reason : all_reasons)
        if (r.reasons & reason) {
            reasons.emplace_back(reason_code(reason));
            messages.push_back(reason_message(reason, input, r, options));
        }
    for (note note : all_notes)
        if (r.notes & note)
            notes.emplace_back(note_code(note));
    const py::object none = py::none();
    // A foreigner's number of 2023 names its accepting province's code.
    const std::uint32_t code = r.number_kind == kind::foreign_2023 ? r.office_code() : r.code;
    const py::tuple fields = py::make_tuple(
        number, r.has_number ? py::object(py::str(r.number.data(), 18)) : none, r.valid(),
        text_or_none(kind_code(r.number_kind)), strings(reasons), strings(notes),
        r.has_code ? py::object(py::str(digits_text(code, 6))) : none, text_or_none(d.province),
        text_or_none(d.prefecture), text_or_none(d.county), d.until != 0 ? py::object(py::int_(d.until)) : none,
        list_of(d.successors), r.has_date ? iso_date(r.birth) : none,
        r.has_date && !(r.reasons & reason_future) ? py::object(py::int_(age_on(r.birth, options.as_of))) : none,
        r.has_sequence ? py::object(py::str(sex_name(r.male()))) : none,
        r.has_sequence ? py::object(py::str(digits_text(static_cast<std::uint32_t>(r.sequence), 3))) : none,
        r.right_check ? py::object(py::str(&r.right_check, 1)) : none);
    return py::tuple(fields + nationality_fields(r.nation()) + py::make_tuple(strings(messages)));
}

bool is_valid(py::handle number, py::handle as_of, std::string_view regions)
{
    return check_number(utf8(number, "number"), options_of(as_of, regions), registry::instance()).valid();
}

// Many numbers, one verdict each (True/False, or the reason bits, 0 for valid): the texts are read while
// holding the interpreter's lock, then checked without it across threads, and no object is made per number
// beyond the answer (small ints and the two booleans are the interpreter's own).
py::list check_many(py::handle numbers, py::handle as_of, std::string_view regions, bool reasons, int threads)
{
    const check_options options = options_of(as_of, regions);
    if (PyUnicode_Check(numbers.ptr())) // a str is an iterable of one-character strings, never meant here
        throw py::type_error("numbers must be an iterable of str, not a str");
    const py::object sequence =
        py::reinterpret_steal<py::object>(PySequence_Fast(numbers.ptr(), "numbers must be an iterable of str"));
    if (!sequence)
        throw py::error_already_set();
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(sequence.ptr());
    PyObject** items = PySequence_Fast_ITEMS(sequence.ptr());
    std::vector<std::string_view> texts(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i)
        texts[static_cast<std::size_t>(i)] = utf8(items[i], "each number");
    std::vector<std::uint16_t> verdicts(texts.size());
    unsigned parts =
        threads > 0 ? static_cast<unsigned>(threads) : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    parts = static_cast<unsigned>(std::min<std::size_t>(parts, texts.size() / 4096 + 1));
    {
        const py::gil_scoped_release unlocked;
        const registry& table = registry::instance();
        const auto work = [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i)
                verdicts[i] = check_number(texts[i], options, table).reasons;
        };
        std::vector<std::thread> workers;
        for (unsigned p = 1; p < parts; ++p)
            workers.emplace_back(work, texts.size() * p / parts, texts.size() * (p + 1) / parts);
        work(0, texts.size() / parts);
        for (std::thread& w : workers)
            w.join();
    }
    py::list out(texts.size());
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        PyObject* value = reasons ? PyLong_FromLong(verdicts[i]) : PyBool_FromLong(verdicts[i] == 0);
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), value);
    }
    return out;
}

// make's words (None where not given) read into a plan, or velunor-cli's message of the word that fails.
struct plan_words {
    std::uint64_t count = 1;
    bool all = false;
    std::optional<std::string> kind, region, born, age, sex, nationality, invalid;
    std::string codes = "current";
    std::optional<std::uint64_t> seed;
};

make_plan plan(const plan_words& words, const civil_date& as_of)
{
    make_request request;
    request.count = words.count;
    request.all = words.all;
    request.kind = words.kind;
    request.region = words.region;
    request.born = words.born;
    request.age = words.age;
    request.nationality = words.nationality;
    request.invalid = words.invalid;
    if (words.sex) {
        if (*words.sex == "male")
            request.only_sex = sex::male;
        else if (*words.sex == "female")
            request.only_sex = sex::female;
        else
            bad_argument("sex: " + *words.sex + " not in {female,male}");
    }
    request.codes = codes_of(words.codes);
    request.seed = words.seed;
    if (!request.seed) {
        std::random_device device;
        request.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    auto planned = plan_make(request, as_of, registry::instance());
    if (!planned) {
        const make_failure& f = planned.cause();
        bad_argument(std::string(part_name(f.part)) + (f.part == make_part::count ? " " : ": ") + f.message);
    }
    return std::move(planned).value();
}

std::optional<std::string> optional_text(py::handle value, const char* what)
{
    if (value.is_none())
        return std::nullopt;
    return std::string(utf8(value, what));
}

// The words as velunor's Python layer hands them over: texts or None, and the code set's name.
plan_words words_of(const py::kwargs& words)
{
    plan_words out;
    const auto text = [&](const char* name) {
        return words.contains(name) ? optional_text(words[name], name) : std::nullopt;
    };
    out.kind = text("kind");
    out.region = text("region");
    out.born = text("born");
    out.age = text("age");
    out.sex = text("sex");
    out.nationality = text("nationality");
    out.invalid = text("invalid");
    if (const auto codes = text("codes"))
        out.codes = *codes;
    return out;
}

// The fields of velunor-cli's make row: the number's parts as written (a near miss's unused code, its day that
// does not exist, so the date as text), a foreigner's number by its accepting province and nationality, then
// the kind, the nationality's fields and the fault.
py::tuple made_row(const make_plan& plan, const made& m)
{
    const drawn& n = m.parts;
    const kind k = plan.number_kind();
    const made_details details = plan.details(m);
    const division& d = details.place;
    const py::object none = py::none();
    const py::tuple head = py::make_tuple(
        py::str(m.text().data(), m.text().size()), digits_text(details.code, 6), text_or_none(d.province),
        text_or_none(d.prefecture), text_or_none(d.county), iso_date(n.birth), sex_name(n.sequence % 2 == 1),
        digits_text(static_cast<std::uint32_t>(n.sequence), 3), py::str(kind_code(k).data(), kind_code(k).size()));
    py::tuple nationality = nationality_fields(details.nation);
    if (details.foreign && !details.nation) // a near miss's nationality that does not exist: its code alone
        nationality = py::make_tuple(digits_text(n.code % 1000, 3), none, none, none);
    const py::object fault = m.fault_carried ? py::object(py::str(std::string(fault_code(*m.fault_carried)))) : none;
    return py::tuple(head + nationality + py::make_tuple(fault));
}

py::str number_text(const made& m)
{
    return {m.text().data(), m.text().size()};
}

py::list make(std::uint64_t count, py::handle seed, py::handle as_of, bool details, const py::kwargs& words_given)
{
    plan_words words = words_of(words_given);
    words.count = count;
    if (!seed.is_none()) {
        const auto value = PyLong_AsUnsignedLongLong(seed.ptr());
        if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
            PyErr_Clear();
            // velunor-cli's words: a whole number past the largest, or anything else.
            const std::string text = py::str(seed);
            if (PyLong_Check(seed.ptr()) && text.front() != '-')
                bad_argument("seed: " + text + " is more than 18446744073709551615");
            bad_argument("seed: '" + text + "' is not a whole number in decimal digits (0 to 18446744073709551615)");
        }
        words.seed = value;
    }
    const civil_date day = as_of_date(as_of);
    const make_plan made_plan = plan(words, day);
    py::list out(static_cast<std::size_t>(made_plan.count()));
    for (std::uint64_t i = 0; i < made_plan.count(); ++i) {
        const made m = made_plan.number(i);
        py::object item = details ? py::object(made_row(made_plan, m)) : py::object(number_text(m));
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), item.release().ptr());
    }
    return out;
}

// Every number that fits a make call's words, by index, for callers that draw with their own random source;
// with faults, each index a near miss of the number there.
class space {
public:
    space(py::handle as_of, const py::kwargs& words)
        : as_of_(as_of_date(as_of)), plan_(plan(every(words_of(words)), as_of_))
    {
        if (plan_.count() == 0) // nothing fits: the message make gives for one number
            plan(words_of(words), as_of_);
    }

    std::uint64_t size() const { return plan_.count(); }
    py::str number(std::uint64_t index) const { return number_text(at(index)); }
    py::tuple row(std::uint64_t index) const { return made_row(plan_, at(index)); }

private:
    static plan_words every(plan_words words)
    {
        words.all = true;
        words.seed = 0; // the order is the plan's, the caller's draw picks the index
        return words;
    }
    made at(std::uint64_t index) const
    {
        if (index >= size())
            throw py::index_error("index " + std::to_string(index) + " is outside the " + std::to_string(size()) +
                                  " numbers that fit");
        return plan_.number(index);
    }

    civil_date as_of_;
    make_plan plan_;
};

// The faults a number of each kind make composes can carry, in the library's order.
py::dict faults_of_kinds()
{
    py::dict out;
    for (kind k : all_kinds) {
        if (!makeable(k))
            continue;
        py::list faults;
        for (fault f : all_faults)
            if (fault_applies(f, k))
                faults.append(py::str(std::string(fault_code(f))));
        out[py::str(std::string(kind_code(k)))] = py::tuple(faults);
    }
    return out;
}

// The divisions as velunor-cli's regions lists them: the history (those in use on as_of's year when given)
// or the 2009 list, those whose code starts with the query's digits or that its name or path names.
py::list divisions(py::handle query, py::handle as_of, py::handle codes)
{
    bool list_2009 = false;
    if (!codes.is_none()) {
        const std::string_view name = utf8(codes, "codes");
        if (name != "2009")
            bad_argument("codes: " + std::string(name) + " not in {2009}");
        list_2009 = true;
    }
    division_listing listing;
    listing.list_2009 = list_2009;
    if (!as_of.is_none())
        listing.in_use_year = as_of_date(as_of).year;
    if (!query.is_none())
        listing.query = utf8(query, "query");
    const std::vector<division> all = list_divisions(registry::instance(), listing);
    py::list out;
    const py::object none = py::none();
    for (const division& d : all) {
        const std::string_view name = own_name(d);
        out.append(py::make_tuple(digits_text(d.code, 6), py::str(d.province.data(), d.province.size()),
                                  d.level == division_level::province ? none : text_or_none(d.prefecture),
                                  py::str(name.data(), name.size()), level_name(d.level),
                                  d.from != 0 ? py::object(py::int_(d.from)) : none,
                                  d.until != 0 ? py::object(py::int_(d.until)) : none, list_of(d.successors)));
    }
    return out;
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    PyDateTime_IMPORT;
    m.doc() = "The identity-number library of velunor-cli; velunor's functions call it.";
    m.def("check", &check, py::arg("number"), py::kw_only(), py::arg("as_of") = py::none(),
          py::arg("regions") = "strict");
    m.def("is_valid", &is_valid, py::arg("number"), py::kw_only(), py::arg("as_of") = py::none(),
          py::arg("regions") = "strict", "Whether the number passes check.");
    m.def("check_many", &check_many, py::arg("numbers"), py::kw_only(), py::arg("as_of") = py::none(),
          py::arg("regions") = "strict", py::arg("reasons") = false, py::arg("threads") = 0);
    m.def("make", &make, py::arg("count"), py::kw_only(), py::arg("seed"), py::arg("as_of"), py::arg("details"));
    m.def("regions", &divisions, py::arg("query"), py::kw_only(), py::arg("as_of"), py::arg("codes"));
    py::class_<space>(m, "Space")
        .def(py::init<py::handle, const py::kwargs&>(), py::kw_only(), py::arg("as_of"))
        .def_property_readonly("size", &space::size)
        .def("number", &space::number, py::arg("index"))
        .def("row", &space::row, py::arg("index"));
    m.attr("FAULTS") = faults_of_kinds();
    py::dict codes;
    for (reason r : all_reasons)
        codes[py::str(std::string(reason_code(r)))] = static_cast<int>(r);
    m.attr("REASON_BITS") = codes;
    // Reason, an IntFlag of the library's reasons in its order, for velunor to export as its own.
    py::list members;
    for (reason r : all_reasons) {
        std::string name(reason_code(r));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        members.append(py::make_tuple(name, static_cast<int>(r)));
    }
    py::object flag = py::module_::import("enum").attr("IntFlag")("Reason", members, py::arg("module") = "velunor");
    flag.attr("__doc__") = "The reasons a number is not valid, as the bits check_many(..., reasons=True) gives.";
    m.attr("Reason") = flag;
}
