// mask and unmask: each line of the arguments, the --input files or standard input (or one CSV column's field of
// each record) written as its pseudonym or its original, every other byte as it came; the key from a key file,
// and --new-key's new key file.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "csv_input.hpp"
#include "input.hpp"
#include "key_file.hpp"
#include "mask.hpp"
#include "ordered_output.hpp"
#include "platform.hpp"
#include "progress.hpp"
#include "subcommands.hpp"
#include "words.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// What was done with the lines: masked numbers, masked near misses, lines passed as they came.
struct mask_counts {
    std::uint64_t masked = 0, near_miss = 0, passed = 0;
    void add(mask_outcome o)
    {
        (o == mask_outcome::masked ? masked : o == mask_outcome::near_miss ? near_miss : passed) += 1;
    }
    void merge(const mask_counts& c)
    {
        masked += c.masked;
        near_miss += c.near_miss;
        passed += c.passed;
    }
    std::uint64_t total() const { return masked + near_miss + passed; }
};

// One masker's direction, for every line alike.
class masking {
public:
    masking(const masker& m, bool unmask) : masker_(m), unmask_(unmask) {}
    mask_outcome to(std::string_view in, char* out) const
    {
        return unmask_ ? masker_.unmask_to(in, out) : masker_.mask_to(in, out);
    }
    mask_outcome into(std::string_view in, std::string& out) const
    {
        return unmask_ ? masker_.unmask(in, out) : masker_.mask(in, out);
    }

private:
    const masker& masker_;
    bool unmask_;
};

// The output: the lines as masked, or with --summary nothing but the counts at the end.
struct mask_run {
    const mask_args& args;
    masking how;
    writer& out;
    progress& shown;
    mask_counts counts;
    bool at_line_start = true; // the output so far ends with a line end (or is empty)

    // Between inputs: an input whose last line had no line end is given one, so that lines stay apart.
    void separate()
    {
        if (!at_line_start && !args.summary)
            out.put('\n');
        at_line_start = true;
    }
    void wrote(std::string_view text)
    {
        if (!text.empty())
            at_line_start = text.back() == '\n';
    }
    bool go_on() const { return out.ok() && platform::stop_signal() == 0; }
};

struct mask_slot {
    line_block block;
    writer text; // the block's lines as masked
    mask_counts counts;
    std::uint64_t first_line = 1;
    std::uint64_t long_line = 0;  // a line too long to be a number, which ends the run
    bool byte_order_mark = false; // the input's, before the first block
};

// Each line of `lines` masked into `out` with its line end as it came (LF, CR LF, none at the input's end), up to
// one too long to be a number; how many lines were masked before that one, or -1 when there was none.
std::int64_t mask_lines(const masking& how, std::string_view lines, writer* out, mask_counts& counts)
{
    for (std::int64_t done = 0; !lines.empty(); ++done) {
        const std::size_t newline = std::min(lines.find('\n'), lines.size());
        std::string_view line = lines.substr(0, newline);
        std::string_view end = lines.substr(newline, newline < lines.size() ? 1 : 0);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
            end = lines.substr(line.size(), end.size() + 1);
        }
        if (line.size() > longest_kept_line)
            return done;
        if (out != nullptr) {
            char* at = out->reserve(line.size() + end.size());
            counts.add(how.to(line, at));
            std::memcpy(at + line.size(), end.data(), end.size());
            out->commit(at + line.size() + end.size());
        } else {
            // Only counted: a scratch room of a line, which is never longer than a block.
            thread_local std::string scratch;
            counts.add(how.into(line, scratch));
        }
        lines.remove_prefix(std::min(newline + 1, lines.size()));
    }
    return -1;
}

// Every line of an input masked on the machine's threads, a block each in turn, and the blocks handed on in
// input order; false when the input could not be read to its end or held a line too long to be a number.
bool mask_input(mask_run& run, const input_source& input)
{
    line_reader reader(input.fd, 1 << 16);
    const unsigned threads = worker_threads();
    std::vector<mask_slot> slots(2 * threads);
    std::uint64_t next_line = 1;
    bool first = true;
    std::uint64_t long_line = 0; // the line that stopped the run
    run_ordered(
        slots, threads,
        [&](mask_slot& s) {
            if (!reader.next(s.block))
                return false;
            s.first_line = next_line;
            s.byte_order_mark = first && reader.byte_order_mark();
            first = false;
            next_line += lines_in(s.block);
            return true;
        },
        [&](mask_slot& s) {
            s.text.clear();
            s.counts = {};
            const std::int64_t done =
                mask_lines(run.how, s.block.lines, run.args.summary ? nullptr : &s.text, s.counts);
            s.long_line = s.block.long_one ? s.first_line
                          : done >= 0      ? s.first_line + static_cast<std::uint64_t>(done)
                                           : 0;
        },
        [&](mask_slot& s) {
            if (s.byte_order_mark && !run.args.summary)
                run.out.put(byte_order_mark);
            const std::string_view text = s.text.text();
            run.out.put_through(text);
            run.wrote(text);
            run.counts.merge(s.counts);
            run.shown.at(run.counts.total());
            if (s.long_line != 0) {
                long_line = s.long_line;
                reader.cancel();
                return false;
            }
            if (s.block.waits) // the input has no more for now: whoever waits for these lines gets them
                run.out.flush();
            const bool go = run.go_on();
            if (!go)
                reader.cancel();
            return go;
        });
    if (long_line != 0) {
        diagnose(say(
            message_language(),
            "line {line} of {input} is longer than {most} bytes, which no number is: stopped there (a CSV "
            "file's column is masked with --column)",
            {{"line", std::to_string(long_line)}, {"input", input.name}, {"most", std::to_string(longest_kept_line)}}));
        return false;
    }
    if (reader.error() != 0)
        diagnose(say(message_language(), "cannot read {input}: {error}",
                     {{"input", input.name}, {"error", std::strerror(reader.error())}}));
    else if (reader.changed())
        diagnose(say(message_language(), "{input} changed while it was read: the file became shorter",
                     {{"input", input.name}}));
    return reader.error() == 0 && !reader.changed();
}

// The column's field of each record of a CSV input masked, every other byte written as it came.
bool mask_csv(mask_run& run, const input_source& input)
{
    struct column_sink : csv_sink {
        mask_run& run;
        std::string masked;
        explicit column_sink(mask_run& r) : run(r) {}
        void pass(std::string_view bytes) override
        {
            run.out.put(bytes);
            run.wrote(bytes);
        }
        void field(const csv_field& f) override
        {
            run.counts.add(run.how.into(f.value, masked));
            if (!run.args.summary) {
                put_csv_field(run.out, f, masked);
                if (!f.raw.empty())
                    run.at_line_start = false;
            }
            if ((run.counts.total() & 0xffff) == 0)
                run.shown.at(run.counts.total());
        }
        void no_field(std::uint64_t) override { run.counts.add(mask_outcome::passed); }
        void idle() override { run.out.flush(); }
        bool go_on() const override { return run.go_on(); }
    } sink(run);
    csv_reader reader(input.fd, *run.args.column, !run.args.summary);
    if (reader.run(sink))
        return true;
    if (!reader.message().empty())
        diagnose(input.name + ": " + reader.message());
    else if (reader.read_error() != 0)
        diagnose(say(message_language(), "cannot read {input}: {error}",
                     {{"input", input.name}, {"error", std::strerror(reader.read_error())}}));
    return reader.message().empty() && reader.read_error() == 0;
}

// --new-key FILE: a new key from the system's random source, in a file only its owner may read, never replacing one.
int write_new_key(const std::string& path)
{
    wiped<mask_key> key{};
    if (!platform::random_bytes(key.data(), key.size())) {
        diagnose(say(message_language(), "--new-key: the system's random source gave no bytes: no key written"));
        return exit_usage;
    }
    wiped<std::string> text;
    static_cast<std::string&>(text) = mask_key_text(key); // the buffer moved in, to be wiped with it
    int error = 0;
    bool limited = true;
    if (!platform::write_private_file(path.c_str(), text.data(), text.size(), error, limited)) {
        if (error == EEXIST)
            diagnose(say(message_language(),
                         "--new-key: {name} exists: a key file is never replaced (a key lost is data that cannot be "
                         "unmasked); choose another name",
                         {{"name", "'" + path + "'"}}));
        else
            diagnose(say(message_language(), "--new-key: cannot write {name}: {error}",
                         {{"name", "'" + path + "'"}, {"error", std::strerror(error)}}));
        return exit_usage;
    }
    if (!limited)
        diagnose(say(message_language(),
                     "warning: --new-key: {name} is written, but could not be limited to your account: limit who may "
                     "read it yourself",
                     {{"name", "'" + path + "'"}}));
    return 0;
}

void write_summary(const mask_args& args, writer& out, const mask_counts& c)
{
    const std::array<std::string_view, 4> names{"total", args.unmask ? "unmasked" : "masked", "near_miss", "passed"};
    const std::array<std::uint64_t, 4> counts{c.total(), c.masked, c.near_miss, c.passed};
    // The words in the reader's language; a table's names are the codes.
    const language l = args.common.lang;
    const std::array<std::string_view, 4> said{translate(l, "summary", "total"),
                                               args.unmask ? translate(l, "summary", "unmasked")
                                                           : translate(l, "summary", "masked"),
                                               translate(l, "summary", "near_miss"), translate(l, "summary", "passed")};
    put_summary(out, args.common.output, names, said, counts);
}

// "velunor-cli: 12 lines: 10 masked, 1 near miss, 1 passed as it came".
void say_counts(const mask_args& args, const mask_counts& c)
{
    const language l = message_language();
    if (l != language::english) { // a language of no plural forms: one template
        const std::string total = std::to_string(c.total()), done = std::to_string(c.masked),
                          near = std::to_string(c.near_miss), passed = std::to_string(c.passed);
        const std::initializer_list<slot> counts{{"total", total}, {"done", done}, {"near", near}, {"passed", passed}};
        diagnose(args.unmask
                     ? say(l, "{total} lines: {done} unmasked, {near} near misses, {passed} passed as it came", counts)
                     : say(l, "{total} lines: {done} masked, {near} near misses, {passed} passed as it came", counts));
        return;
    }
    const auto n = [](std::uint64_t count, std::string_view one, std::string_view many) {
        return std::to_string(count) + " " + std::string(count == 1 ? one : many);
    };
    diagnose(n(c.total(), "line", "lines") + ": " + std::to_string(c.masked) +
             (args.unmask ? " unmasked, " : " masked, ") + n(c.near_miss, "near miss", "near misses") + ", " +
             std::to_string(c.passed) + " passed as it came");
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// The smallest class of a resident's number under `list`, or 0 when it cannot be told.
std::uint64_t smallest_resident_class(std::string_view list)
{
    mask_options options;
    options.keep = parse_keep(list).value();
    const auto classes = describe_mask_classes(options, registry::instance());
    if (classes)
        for (const mask_classes& c : classes.value())
            if (c.number_kind == kind::resident)
                return c.smallest;
    return 0;
}

} // namespace

std::string mask_help()
{
    // A paragraph's words in lines of at most 100 columns (the text is ASCII).
    const auto wrapped = [](std::string_view paragraph) {
        std::string out, line;
        while (!paragraph.empty()) {
            const std::size_t space = std::min(paragraph.find(' '), paragraph.size());
            const std::string_view word = paragraph.substr(0, space);
            if (!line.empty() && line.size() + 1 + word.size() > 100) {
                out += line;
                out += '\n';
                line.clear();
            }
            if (!line.empty())
                line += ' ';
            line += word;
            paragraph.remove_prefix(std::min(space + 1, paragraph.size()));
        }
        out += line;
        out += '\n';
        return out;
    };
    std::string text = "\n";
    text += wrapped("What --keep keeps: the kind always (a permit stays a permit, a 15-digit number "
                    "15 digits); then region (the county-level code), prefecture or province; date, "
                    "month, year or decade of birth; sex; and a foreigner's nationality with every "
                    "list but none. The numbers of a kind that share the kept parts are a class, and "
                    "a pseudonym is another number of its class: the fewer a class holds, the less "
                    "it hides.");
    text += "\nEach kind's default --keep, and how many numbers its smallest class holds:\n";
    const auto defaults = describe_mask_classes(mask_options{}, registry::instance());
    if (defaults)
        for (const mask_classes& c : defaults.value()) {
            std::string name(kind_code(c.number_kind));
            name.resize(std::max<std::size_t>(name.size() + 1, 14), ' ');
            std::string keep = keep_list(c.keep);
            keep.resize(std::max<std::size_t>(keep.size() + 1, 20), ' ');
            text += "  " + name + keep + grouped(c.smallest) + "\n";
        }
    const std::uint64_t wide = smallest_resident_class("province,year,sex");
    const std::uint64_t narrow = smallest_resident_class("region,date,sex");
    text += '\n';
    text += wrapped("So --keep province,year,sex leaves " +
                    (wide != 0 ? grouped(wide) + " numbers or more" : std::string("millions")) +
                    " in a resident's class, --keep region,date,sex only " +
                    (narrow != 0 ? grouped(narrow) : std::string("500")) +
                    ", which hides nothing but the sequence code. A keep under which some class holds fewer "
                    "than 1,000,000 numbers is refused, naming the smallest, unless --allow-small-domain.");
    text += '\n';
    text += wrapped("What masking does not do: masked data is still personal data while the key exists (the "
                    "key turns it back); the kept parts are quasi-identifiers (a county, a birth date and a sex "
                    "together often name one person); keep the key like a password, apart from the data. "
                    "Near misses (a number with a typo) are masked too, keeping their fault; a line with no "
                    "digit passes as it came.");
    return text;
}

int run_mask(const mask_args& args)
{
    if (!args.new_key.empty())
        return write_new_key(args.new_key);

    wiped<mask_key> key{};
    if (!read_key_file(args.key_file, args.unmask ? "unmask" : "mask", key))
        return exit_usage;
    const mask_options options{args.tweak, args.keep, args.edition, args.allow_small_domain, args.common.as_of};
    const result<masker> made = masker::create(key, options, registry::instance());
    wipe(key.data(), key.size());
    if (!made) {
        diagnose(made.error(message_language()));
        return exit_usage;
    }
    const masker& m = made.value();

    const input_source standard_input{0, say(message_language(), "the standard input")};
    const std::optional<std::vector<input_source>> opened =
        open_inputs(args.inputs, standard_input, message_language());
    if (!opened)
        return exit_usage;
    const std::vector<input_source>& files = *opened;

    writer out(1, args.common.bom);
    progress shown(platform::is_terminal(2) && !platform::is_terminal(1),
                   args.unmask ? translate(args.common.lang, "progress", "unmasked")
                               : translate(args.common.lang, "progress", "masked"),
                   0);
    mask_run run{args, masking(m, args.unmask), out, shown, {}};
    bool read_ok = true;
    const auto read = [&](const input_source& input) {
        run.separate();
        return args.column ? mask_csv(run, input) : mask_input(run, input);
    };
    std::string masked;
    if (args.numbers.empty() && files.empty())
        read_ok = read(standard_input);
    for (const std::string& number : args.numbers) {
        if (number == "-") {
            read_ok = read(standard_input);
        } else {
            run.separate();
            run.counts.add(run.how.into(number, masked));
            if (!args.summary) {
                out.put(masked);
                out.put('\n');
            }
        }
        if (!read_ok || !run.go_on())
            break;
    }
    for (const input_source& file : files) {
        if (!read_ok || !run.go_on())
            break;
        read_ok = read(file);
    }
    close_inputs(files);
    shown.finish();
    const int stopped = platform::stop_signal();
    const bool complete = read_ok && stopped == 0;
    if (complete && args.summary)
        write_summary(args, out, run.counts);
    const int status = exit_status(finish_output(out, 0), stopped, read_ok);
    if (status == 0 && !args.summary && platform::is_terminal(2))
        say_counts(args, run.counts);
    return status;
}

} // namespace velunor::cli
