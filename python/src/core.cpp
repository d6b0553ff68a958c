// velunor._core: the identity-number library's checking, making, masking and divisions, as the Python package calls them.
#include <pybind11/pybind11.h>

#include <Python.h>
#include <datetime.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "check.hpp"
#include "compact.hpp"
#include "layout.hpp"
#include "make.hpp"
#include "mask.hpp"
#include "regions.hpp"
#include "result.hpp"
#include "rows.hpp"
#include "words.hpp"

namespace py = pybind11;
using namespace velunor::idnumber;

namespace {

// A Python exception made from the whole message (a C string would end it at a NUL the caller's word holds).
[[noreturn]] void raise(PyObject* type, const std::string& message)
{
    const auto text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text)
        PyErr_SetObject(type, text.ptr());
    throw py::error_already_set();
}

// An argument the caller got wrong: Python's ValueError with the library's message.
[[noreturn]] void bad_argument(const std::string& message)
{
    raise(PyExc_ValueError, message);
}

[[noreturn]] void wrong_type(const std::string& what, const char* wanted, py::handle value)
{
    raise(PyExc_TypeError, what + " must be " + wanted + ", not " + Py_TYPE(value.ptr())->tp_name);
}

// A str's UTF-8. A str may hold surrogates, which UTF-8 cannot carry: such a str is written into `spare`
// with each of them as U+FFFD, as JavaScript's TextEncoder writes a lone surrogate, so that it gets a verdict
// (a `character` or a `length` one) instead of an error.
std::string_view utf8(py::handle text, const char* what, std::string& spare)
{
    PyObject* o = text.ptr();
    if (!PyUnicode_Check(o))
        wrong_type(what, "a str", text);
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(o, &size))
        return {data, static_cast<std::size_t>(size)};
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
        throw py::error_already_set();
    PyErr_Clear();
    const int kind = PyUnicode_KIND(o);
    const void* data = PyUnicode_DATA(o);
    spare.clear();
    for (Py_ssize_t i = 0, n = PyUnicode_GET_LENGTH(o); i < n; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c >= 0xd800 && c <= 0xdfff)
            c = 0xfffd;
        if (c < 0x80) {
            spare += static_cast<char>(c);
        } else if (c < 0x800) {
            spare += static_cast<char>(0xc0 | (c >> 6));
            spare += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            spare += static_cast<char>(0xe0 | (c >> 12));
            spare += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            spare += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            spare += static_cast<char>(0xf0 | (c >> 18));
            spare += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            spare += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            spare += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return spare;
}

std::string text_of(py::handle text, const char* what)
{
    std::string spare;
    return std::string(utf8(text, what, spare));
}

// as_of, as velunor's Python layer hands it over (it reads the clock, and turns an aware datetime into
// UTC+8): a datetime.date or datetime.datetime (its date as written) or "YYYY-MM-DD". This module reads no
// clock of its own, so that the package keeps the one clock Python's own tools (freezegun) move.
civil_date as_of_date(py::handle as_of, language l = language::english)
{
    if (PyDate_Check(as_of.ptr()))
        return {PyDateTime_GET_YEAR(as_of.ptr()), PyDateTime_GET_MONTH(as_of.ptr()), PyDateTime_GET_DAY(as_of.ptr())};
    if (!PyUnicode_Check(as_of.ptr()))
        wrong_type("as_of", "a datetime.date, a datetime.datetime or a str", as_of);
    const std::string text = text_of(as_of, "as_of");
    const auto date = parse_iso_date(text);
    if (!date)
        bad_argument("as_of: " + say(l, "not a calendar date (YYYY-MM-DD): {text}", {{"text", quoted(text)}}));
    return *date;
}

// A word read by the library, or a ValueError with its message (after the keyword's name, when given).
template <class T>
T read_word(const result<T>& read, const char* keyword, language l = language::english)
{
    if (!read)
        bad_argument(*keyword ? std::string(keyword) + ": " + read.error(l) : read.error(l));
    return read.value();
}

// The language of a call's messages: its lang, "en" or "zh-CN" (zh_CN, zh); None for English.
language language_of_call(py::handle lang)
{
    if (lang.is_none())
        return language::english;
    return read_word(read_language(text_of(lang, "lang")), "lang");
}

// The options of a check; with `compact`, the number is checked as compact() makes it.
check_options options_of(py::handle as_of, py::handle regions, bool compact, py::handle lang)
{
    std::string spare;
    const language l = language_of_call(lang);
    return {as_of_date(as_of, l), read_word(parse_region_rule(utf8(regions, "regions", spare)), "regions", l), compact,
            l};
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

// A cell of one of the library's rows as Python has it: None, a bool, an int, a tuple of str, or a str.
py::object value_of(const cell& c)
{
    if (!c.present)
        return py::none();
    switch (c.type) {
    case cell_type::boolean:
        return py::bool_(c.number != 0);
    case cell_type::integer:
        return py::int_(c.number);
    case cell_type::list:
        return list_of(c.text);
    case cell_type::text:
    case cell_type::plain:
        break;
    }
    return py::str(c.text.data(), c.text.size());
}

// A row's fields from `first` on, after those already in `head`.
template <class Row>
py::tuple tuple_of(const Row& row, std::size_t fields, std::size_t first = 0, py::tuple head = py::tuple())
{
    py::tuple out(head.size() + fields - first);
    for (std::size_t i = 0; i < head.size(); ++i)
        out[i] = head[i];
    for (std::size_t i = first; i < fields; ++i)
        out[head.size() + i - first] = value_of(row.at(i));
    return out;
}

// One number checked: the library's row, its input the caller's str, the messages of its reasons last.
py::tuple check(py::handle number, py::handle as_of, py::handle regions, bool compact, py::handle lang)
{
    std::string spare;
    const std::string_view input = utf8(number, "number", spare);
    const check_options options = options_of(as_of, regions, compact, lang);
    const registry& table = registry::instance();
    const check_result r = check_number(input, options, table);
    const division d = named_place(r, options, table);
    return tuple_of(check_row(input, r, options, d), check_fields.size(), 1,
                    py::make_tuple(py::reinterpret_borrow<py::object>(number)));
}

bool is_valid(py::handle number, py::handle as_of, py::handle regions, bool compact, py::handle lang)
{
    std::string spare;
    return check_number(utf8(number, "number", spare), options_of(as_of, regions, compact, lang), registry::instance())
        .valid();
}

// is_valid as a plain CPython function of five arguments by position: it is called a million times a second,
// and pybind11's dispatch would take as long as the check.
PyObject* is_valid_fast(PyObject*, PyObject* const* args, Py_ssize_t count)
{
    if (count != 5) {
        PyErr_SetString(PyExc_TypeError, "is_valid takes 5 arguments: number, as_of, regions, compact and lang");
        return nullptr;
    }
    try {
        return PyBool_FromLong(is_valid(args[0], args[1], args[2], args[3] == Py_True, args[4]));
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

PyMethodDef is_valid_method{"is_valid", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&is_valid_fast)),
                            METH_FASTCALL,
                            "is_valid(number, as_of, regions, compact, lang): whether the number passes check."};

// The most threads check_many and the masks start, whatever they are asked for.
constexpr unsigned most_threads = 256;

// The threads a call asks for (0: the machine's, up to 8), no more than its chunks, and this one alone for none.
unsigned threads_for(int threads, std::size_t chunks)
{
    const unsigned wanted =
        threads > 0 ? static_cast<unsigned>(threads) : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    return static_cast<unsigned>(
        std::clamp<std::size_t>(std::min<std::size_t>(wanted, most_threads), 1, std::max<std::size_t>(chunks, 1)));
}

// `work` on this thread and up to `threads - 1` more, as many as start (address space, a limit on processes),
// all of them joined before it returns: each share of the work goes to whichever thread takes it first.
template <class F>
void run_on_threads(unsigned threads, const F& work)
{
    std::vector<std::thread> workers;
    try {
        workers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work);
    } catch (const std::exception&) {
        // No thread more could start: those running and this one do it.
    }
    work();
    for (std::thread& w : workers)
        w.join();
}

// The numbers a call is given, as a sequence the interpreter holds (a list or a tuple itself, another iterable
// read into a list); a TypeError for a str, an iterable of one-character strings never meant here, or no iterable.
py::object sequence_of_numbers(py::handle numbers)
{
    PyObject* given = numbers.ptr();
    if (PyUnicode_Check(given))
        raise(PyExc_TypeError, "numbers must be an iterable of str, not a str");
    if (!Py_TYPE(given)->tp_iter && !PySequence_Check(given))
        wrong_type("numbers", "an iterable of str", numbers);
    auto sequence = py::reinterpret_steal<py::object>(PySequence_Fast(given, "numbers must be an iterable of str"));
    if (!sequence)
        throw py::error_already_set();
    return sequence;
}

// A compact ASCII str's characters, read from the object itself.
std::string_view ascii_text(PyObject* text)
{
    return {static_cast<const char*>(PyUnicode_DATA(text)), static_cast<std::size_t>(PyUnicode_GET_LENGTH(text))};
}

// Many numbers, one verdict each (True/False, or the reason bits, 0 for valid), and no object made per number
// beyond the answer (small ints and the two booleans are the interpreter's own). While the interpreter's lock
// is held, the texts are copied into a buffer of the call's own; then they are checked from it without the
// lock, across threads. Nothing of the caller's is read without the lock: another thread may change the
// caller's list meanwhile, and free the strs it held.
py::list check_many(py::handle numbers, py::handle as_of, py::handle regions, bool reasons, int threads, bool compact,
                    py::handle lang)
{
    const check_options options = options_of(as_of, regions, compact, lang);
    const py::object sequence = sequence_of_numbers(numbers);
    const std::size_t size = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(sequence.ptr()));
    PyObject** items = PySequence_Fast_ITEMS(sequence.ptr());
    const registry& table = registry::instance();

    // The texts one after another, by chunks: each chunk's first byte, and each text's length. A number is
    // ASCII and 15 or 18 characters; any other str (a wider character, a subclass, a long text: never a valid
    // number) gets its verdict at once, with the lock, so that the buffer stays small.
    constexpr std::size_t chunk = 4096;
    constexpr std::uint8_t checked = 255; // a length that says the verdict is given
    const std::size_t chunks = (size + chunk - 1) / chunk;
    std::string bytes;
    bytes.reserve(size * 18);
    std::vector<std::size_t> chunk_starts(chunks);
    std::vector<std::uint8_t> lengths(size);
    std::vector<std::uint16_t> verdicts(size);
    std::string spare;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % chunk == 0)
            chunk_starts[i / chunk] = bytes.size();
        PyObject* item = items[i];
        if (!PyUnicode_Check(item))
            wrong_type("each number", "a str", item);
        if (PyUnicode_IS_COMPACT_ASCII(item) && PyUnicode_GET_LENGTH(item) < checked) {
            const std::string_view text = ascii_text(item);
            bytes += text;
            lengths[i] = static_cast<std::uint8_t>(text.size());
        } else {
            verdicts[i] = check_number(utf8(item, "each number", spare), options, table).reasons;
            lengths[i] = checked;
        }
    }

    const unsigned wanted = threads_for(threads, chunks);
    {
        const py::gil_scoped_release unlocked;
        // Each thread takes the next chunk until none is left, so the work gets done by however many threads
        // did start.
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
                const char* text = bytes.data() + chunk_starts[c];
                for (std::size_t i = c * chunk, last = std::min(size, i + chunk); i < last; ++i) {
                    if (lengths[i] == checked)
                        continue;
                    verdicts[i] = check_number({text, lengths[i]}, options, table).reasons;
                    text += lengths[i];
                }
            }
        };
        run_on_threads(wanted, work);
    }
    py::list out(size);
    for (std::size_t i = 0; i < size; ++i) {
        PyObject* value = reasons ? PyLong_FromLong(verdicts[i]) : PyBool_FromLong(verdicts[i] == 0);
        PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), value);
    }
    return out;
}

// make's words (None where not given) read into a plan, or the library's message of the word that fails.
struct plan_words {
    std::uint64_t count = 1;
    bool all = false;
    std::optional<std::string> kind, region, born, age, sex, nationality, invalid;
    std::string codes = "current";
    std::optional<std::uint64_t> seed;
    std::optional<std::string> count_text; // the caller's count when 64 bits do not hold it (`count` is the most)
    language lang = language::english;     // of the messages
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
    const language l = words.lang;
    if (words.sex)
        request.only_sex = read_word(parse_sex(*words.sex), "sex", l);
    request.codes = read_word(parse_code_set(words.codes), "codes", l);
    request.seed = words.seed ? *words.seed : fresh_seed();
    auto planned = plan_make(request, as_of, registry::instance());
    if (!planned) {
        const make_failure& f = planned.cause();
        if (f.part == make_part::count && words.count_text)
            bad_argument("count: " + say(l, "{count} is more than the {fit} numbers that fit",
                                         {{"count", *words.count_text}, {"fit", std::to_string(f.fit)}}));
        bad_argument(std::string(part_name(f.part)) + ": " + f.in(l));
    }
    return std::move(planned).value();
}

std::optional<std::string> optional_text(py::handle value, const char* what)
{
    if (value.is_none())
        return std::nullopt;
    return text_of(value, what);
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
    if (words.contains("lang"))
        out.lang = language_of_call(words["lang"]);
    return out;
}

// A made number's row, every field of the library's (the kind's and the fault's too).
py::tuple made_row(const make_plan& plan, const made& m)
{
    return tuple_of(velunor::idnumber::made_row(plan, m), make_fields.size());
}

py::str number_text(const made& m)
{
    return {m.text().data(), m.text().size()};
}

std::uint64_t whole_number(py::handle value, const char* what)
{
    const unsigned long long n = PyLong_AsUnsignedLongLong(value.ptr());
    if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear(); // velunor's Python layer words the caller's faults; this is the last guard
        bad_argument(std::string(what) + ": not a whole number from 0 to 18446744073709551615");
    }
    return n;
}

// One make call's numbers (or rows) in make's order, each made when it is asked for: make takes them all as
// a list, make_iter one at a time, in memory that does not grow with the count.
class numbers {
public:
    numbers(py::handle count, py::handle count_text, py::handle seed, py::handle as_of, bool details,
            const py::kwargs& words)
        : plan_(planned(count, count_text, seed, as_of, words)), details_(details)
    {}

    std::uint64_t count() const { return plan_.count(); }
    std::uint64_t left() const { return plan_.count() - next_; }
    py::object next()
    {
        if (next_ == plan_.count())
            throw py::stop_iteration();
        return item(next_++);
    }
    // The numbers not taken yet, as a list.
    py::list rest()
    {
        py::list out(static_cast<std::size_t>(left()));
        for (Py_ssize_t i = 0; next_ < plan_.count(); ++i)
            PyList_SET_ITEM(out.ptr(), i, item(next_++).release().ptr());
        return out;
    }

private:
    static make_plan planned(py::handle count, py::handle count_text, py::handle seed, py::handle as_of,
                             const py::kwargs& given)
    {
        plan_words words = words_of(given);
        words.count = whole_number(count, "count");
        if (!count_text.is_none())
            words.count_text = text_of(count_text, "count");
        if (!seed.is_none())
            words.seed = whole_number(seed, "seed");
        const civil_date day = as_of_date(as_of, words.lang);
        return plan(words, day);
    }
    py::object item(std::uint64_t i) const
    {
        const made m = plan_.number(i);
        return details_ ? py::object(made_row(plan_, m)) : py::object(number_text(m));
    }

    make_plan plan_;
    bool details_;
    std::uint64_t next_ = 0;
};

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
            raise(PyExc_IndexError,
                  "index " + std::to_string(index) + " is outside the " + std::to_string(size()) + " numbers that fit");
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

// The divisions as every front end lists them: the history (those in use on as_of's year when given)
// or the 2009 list, those whose code starts with the query's digits or that its name or path names.
py::list divisions(py::handle query, py::handle as_of, py::handle codes, py::handle lang)
{
    const language l = language_of_call(lang);
    bool list_2009 = false;
    if (!codes.is_none()) {
        const std::string name = text_of(codes, "codes");
        if (name != "2009")
            bad_argument("codes: " +
                         say(l, "{word} not in {choices}", {{"word", quoted(name)}, {"choices", "{2009}"}}));
        list_2009 = true;
    }
    division_listing listing;
    listing.list_2009 = list_2009;
    if (!as_of.is_none())
        listing.in_use_year = as_of_date(as_of, l).year;
    std::string query_text;
    if (!query.is_none())
        listing.query = query_text = text_of(query, "query");
    py::list out;
    for (const division& d : list_divisions(registry::instance(), listing))
        out.append(tuple_of(region_row(d), region_fields.size()));
    return out;
}

// A key file's content from a str or from bytes (bytes, a bytearray, a memoryview), read in place: the binding
// keeps no copy of it.
mask_key key_of(py::handle content)
{
    std::string spare;
    if (PyUnicode_Check(content.ptr()))
        return read_word(parse_mask_key(utf8(content, "key", spare)), "key");
    if (!PyObject_CheckBuffer(content.ptr()))
        wrong_type("key", "a str or bytes", content);
    Py_buffer view;
    if (PyObject_GetBuffer(content.ptr(), &view, PyBUF_SIMPLE) != 0)
        throw py::error_already_set();
    const auto read = parse_mask_key({static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len)});
    PyBuffer_Release(&view);
    return read_word(read, "key");
}

// One key, tweak, keep and edition: the library's masker, made once and used by any number of threads.
class py_masker {
public:
    py_masker(py::handle key, py::handle tweak, py::handle keep, py::handle edition, bool allow_small_domain,
              py::handle as_of)
        : masker_(made(key, tweak, keep, edition, allow_small_domain, as_of))
    {}

    // One text's pseudonym (or, `back`, its original): of the same size in UTF-8.
    py::str one(py::handle text, bool back) const
    {
        std::string spare;
        const std::string_view in = utf8(text, "number", spare);
        std::string out(in.size(), '\0');
        back ? masker_.unmask_to(in, out.data()) : masker_.mask_to(in, out.data());
        return {out.data(), out.size()};
    }

    // Many texts, as check_many checks them: copied into a buffer of the call's own with the interpreter's lock,
    // masked from it without the lock across threads by chunks, and made into strs with the lock again.
    py::list many(py::handle numbers, bool back, int threads) const
    {
        const py::object sequence = sequence_of_numbers(numbers);
        const std::size_t size = static_cast<std::size_t>(PySequence_Fast_GET_SIZE(sequence.ptr()));
        PyObject** items = PySequence_Fast_ITEMS(sequence.ptr());
        std::string bytes;
        bytes.reserve(size * 18);
        std::vector<std::size_t> starts(size + 1);
        std::string spare;
        for (std::size_t i = 0; i < size; ++i) {
            starts[i] = bytes.size();
            if (!PyUnicode_Check(items[i]))
                wrong_type("each number", "a str", items[i]);
            bytes += utf8(items[i], "each number", spare);
        }
        starts[size] = bytes.size();
        std::string out(bytes.size(), '\0');
        constexpr std::size_t chunk = 4096;
        const std::size_t chunks = (size + chunk - 1) / chunk;
        const unsigned wanted = threads_for(threads, chunks);
        {
            const py::gil_scoped_release unlocked;
            std::atomic<std::size_t> next{0};
            const auto work = [&] {
                for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;)
                    for (std::size_t i = c * chunk, last = std::min(size, i + chunk); i < last; ++i) {
                        const std::string_view in(bytes.data() + starts[i], starts[i + 1] - starts[i]);
                        back ? masker_.unmask_to(in, out.data() + starts[i])
                             : masker_.mask_to(in, out.data() + starts[i]);
                    }
            };
            run_on_threads(wanted, work);
        }
        py::list result(size);
        for (std::size_t i = 0; i < size; ++i) {
            PyObject* text = PyUnicode_DecodeUTF8(out.data() + starts[i],
                                                  static_cast<Py_ssize_t>(starts[i + 1] - starts[i]), "replace");
            if (!text)
                throw py::error_already_set();
            PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(i), text);
        }
        return result;
    }

    // The keep each kind's numbers get, and the edition's name.
    py::dict keeps() const
    {
        py::dict out;
        for (kind k : all_kinds)
            if (k != kind::foreign_2017 && k != kind::none)
                out[py::str(std::string(kind_code(k)))] = py::str(keep_list(masker_.keep_of(k)));
        return out;
    }
    std::string edition() const { return std::string(masker_.edition()); }

private:
    static masker made(py::handle key, py::handle tweak, py::handle keep, py::handle edition, bool allow_small_domain,
                       py::handle as_of)
    {
        mask_options options;
        const std::string tweak_text = text_of(tweak, "tweak");
        options.tweak = tweak_text;
        std::string edition_text;
        if (!edition.is_none()) {
            edition_text = text_of(edition, "edition");
            options.edition = edition_text;
        }
        if (!keep.is_none()) {
            std::string spare;
            options.keep = read_word(parse_keep(utf8(keep, "keep", spare)), "keep");
        }
        options.allow_small_domain = allow_small_domain;
        options.as_of = as_of_date(as_of);
        mask_key k = key_of(key);
        auto created = masker::create(k, options, registry::instance());
        volatile std::uint8_t* wiped = k.data();
        for (std::size_t i = 0; i < k.size(); ++i)
            wiped[i] = 0;
        if (!created)
            bad_argument(created.error());
        return std::move(created).value();
    }

    masker masker_;
};

// Each kind's classes under a keep (or each kind's default), as (kind, keep, smallest, largest, smallest_class).
py::list classes_of_kinds(py::handle keep, py::handle edition, py::handle as_of)
{
    mask_options options;
    std::string edition_text, spare;
    if (!edition.is_none()) {
        edition_text = text_of(edition, "edition");
        options.edition = edition_text;
    }
    if (!keep.is_none())
        options.keep = read_word(parse_keep(utf8(keep, "keep", spare)), "keep");
    options.as_of = as_of_date(as_of);
    auto described = describe_mask_classes(options, registry::instance());
    if (!described)
        bad_argument(described.error());
    py::list out;
    for (const mask_classes& c : described.value())
        out.append(py::make_tuple(std::string(kind_code(c.number_kind)), keep_list(c.keep), c.smallest, c.largest,
                                  c.smallest_class));
    return out;
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    PyDateTime_IMPORT;
    m.doc() = "The identity-number library under velunor's functions.";
    // Called by velunor's Python layer alone, which reads the clock and checks the arguments' types: every
    // argument is given, by position.
    m.def("check", &check, py::arg("number"), py::arg("as_of"), py::arg("regions"), py::arg("compact"),
          py::arg("lang"));
    m.attr("is_valid") = py::reinterpret_steal<py::object>(PyCFunction_NewEx(&is_valid_method, nullptr, m.ptr()));
    m.def("check_many", &check_many, py::arg("numbers"), py::arg("as_of"), py::arg("regions"), py::arg("reasons"),
          py::arg("threads"), py::arg("compact"), py::arg("lang"));
    // The library's compact() and format_number(): a number as typed made plain, and in groups for reading.
    m.def(
        "compact",
        [](py::handle text) {
            std::string spare;
            return py::str(velunor::idnumber::compact(utf8(text, "text", spare)));
        },
        py::arg("text"));
    m.def(
        "format",
        [](py::handle text) {
            std::string spare;
            return py::str(format_number(utf8(text, "text", spare)));
        },
        py::arg("text"));
    m.def("regions", &divisions, py::arg("query"), py::arg("as_of"), py::arg("codes"), py::arg("lang"));
    // The library's reading of a whole number, its message a ValueError's.
    m.def(
        "whole_number",
        [](const std::string& text, std::uint64_t least) { return read_word(parse_whole_number(text, least), ""); },
        py::arg("text"), py::arg("least"));
    py::class_<numbers>(m, "Numbers")
        .def(py::init<py::handle, py::handle, py::handle, py::handle, bool, const py::kwargs&>(), py::arg("count"),
             py::arg("count_text"), py::arg("seed"), py::arg("as_of"), py::arg("details"))
        .def_property_readonly("count", &numbers::count)
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &numbers::next)
        .def("__length_hint__",
             [](const numbers& n) {
                 return static_cast<Py_ssize_t>(
                     std::min<std::uint64_t>(n.left(), std::numeric_limits<Py_ssize_t>::max()));
             })
        .def("rest", &numbers::rest);
    py::class_<space>(m, "Space")
        .def(py::init<py::handle, const py::kwargs&>(), py::kw_only(), py::arg("as_of"))
        .def_property_readonly("size", &space::size)
        .def("number", &space::number, py::arg("index"))
        .def("row", &space::row, py::arg("index"));
    py::class_<py_masker>(m, "Masker")
        .def(py::init<py::handle, py::handle, py::handle, py::handle, bool, py::handle>(), py::arg("key"),
             py::arg("tweak"), py::arg("keep"), py::arg("edition"), py::arg("allow_small_domain"), py::arg("as_of"))
        .def("one", &py_masker::one, py::arg("text"), py::arg("back"))
        .def("many", &py_masker::many, py::arg("numbers"), py::arg("back"), py::arg("threads"))
        .def("keeps", &py_masker::keeps)
        .def_property_readonly("edition", &py_masker::edition);
    // A key file's content read as a masker reads it: a ValueError that never shows it, else nothing.
    m.def(
        "check_key", [](py::handle content) { key_of(content).fill(0); }, py::arg("content"));
    m.def("mask_classes", &classes_of_kinds, py::arg("keep"), py::arg("edition"), py::arg("as_of"));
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
