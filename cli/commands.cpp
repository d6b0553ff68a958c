// The three subcommands over the library: what each reads, checks or draws, and how it writes its rows.
#include "commands.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "layout.hpp"
#include "make.hpp"
#include "platform.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

namespace {

void diagnose(const std::string& message)
{
    std::fprintf(stderr, "velunor-cli: %s\n", message.c_str());
}

// The status after the run's output: a closed pipe ends quietly, a write error is an error.
int finish_output(writer& out, int status)
{
    // The flush comes first because a failure to write the last buffered bytes shows only then. A
    // closed pipe is asked for before the error, so it gets its own status without a message.
    out.flush();
    if (out.closed())
        return exit_closed;
    if (out.error() != 0) {
        diagnose(std::string("cannot write the output: ") + std::strerror(out.error()));
        return exit_usage;
    }
    return status;
}

std::string_view sex_name(bool male)
{
    return male ? "male" : "female";
}

// Expects 0 to 999 and pads with zeros: 7 gives "007". The view points into the caller's buffer of
// at least three bytes, has no terminator and changes when the buffer is used again.
std::string_view three_digits(int value, char* buffer)
{
    buffer[0] = static_cast<char>('0' + value / 100);
    buffer[1] = static_cast<char>('0' + value / 10 % 10);
    buffer[2] = static_cast<char>('0' + value % 10);
    return {buffer, 3};
}

// Fills the buffer from the right, so short codes get leading zeros and digits beyond the sixth
// would be dropped. As with three_digits, the view lives in the caller's buffer.
std::string_view six_digits(std::uint32_t code, char* buffer)
{
    for (int i = 5; i >= 0; --i, code /= 10)
        buffer[i] = static_cast<char>('0' + code % 10);
    return {buffer, 6};
}

// ---- check ----

class checker {
public:
    // Without `header`, a checker of one block of the input whose rows follow the main checker's.
    checker(const check_args& args, writer& out, bool header = true)
        : args_(args), out_(out), options_{args.common.as_of, args.regions}, regions_(registry::instance()),
          rows_(out, args.summary || args.common.output == format::text ? format::text : args.common.output,
                args.summary ? std::vector<std::string_view>{} : fields(), header)
    {}

    // The order is that of the cells pushed in write_row(); a field added, moved or removed here
    // needs the same change there.
    static std::vector<std::string_view> fields()
    {
        return {"input",  "number",    "valid",      "reasons",    "notes", "code", "province", "prefecture",
                "county", "abolished", "successors", "birth_date", "age",   "sex",  "sequence", "check_character"};
    }

    // The number is counted in either mode, since the exit status rests on the counts, and written
    // only when no summary is asked for.
    void one(std::string_view input)
    {
        const check_result r = check_number(input, options_, regions_);
        counts_.add(r);
        if (!args_.summary)
            write(input, r);
    }

    // --summary and blocks: the counts of lines counted elsewhere.
    void add_counts(const tally& counts) { counts_.merge(counts); }
    const tally& counts() const { return counts_; }
    // A block's checker is used again for later blocks. Without the reset its earlier counts would
    // be added to the main checker a second time.
    void clear_counts() { counts_ = {}; }
    row_writer& rows() { return rows_; }
    const check_options& options() const { return options_; }
    const registry& regions() const { return regions_; }

    // Belongs to the main checker after its last number. The checkers of blocks are not finished,
    // since their rows are part of the main checker's output.
    void finish()
    {
        if (args_.summary)
            write_summary();
        else
            rows_.finish();
    }

    // Also true when nothing was checked, so empty input ends with status 0.
    bool all_valid() const { return counts_.valid == counts_.total; }
    std::uint64_t total() const { return counts_.total; }

private:
    void write(std::string_view input, const check_result& r)
    {
        division d;
        // A code can have meant different places over time, so the place is the one of the birth
        // year, or of the reference year when no year could be read. Without a registry entry the
        // division stays as constructed.
        if (r.entry)
            d = regions_.describe(*r.entry, r.has_year ? r.birth.year : options_.as_of.year, options_.as_of.year);
        if (args_.common.output == format::text)
            write_text(input, r, d);
        else
            write_row(input, r, d);
    }

    // A valid number becomes one line with its place, birth date, age, sex and sequence. An
    // invalid one gets its reasons joined by "; " and returns early, because the fields used
    // further down may not be set.
    void write_text(std::string_view input, const check_result& r, const division& d)
    {
        out_.put(input);
        if (!r.valid()) {
            out_.put(": invalid: ");
            bool first = true;
            for (reason reason : all_reasons) {
                if (!(r.reasons & reason))
                    continue;
                if (!first)
                    out_.put("; ");
                first = false;
                out_.put(reason_message(reason, input, r, options_));
            }
            out_.put('\n');
            return;
        }
        // Shared by the code, the date and the sequence in turn, so each view has to be put out
        // before the next one overwrites it.
        char buffer[16];
        out_.put(": valid");
        // A number given in the 15-digit form is shown with its 18-character form as well.
        if (r.notes & note_fifteen_digit) {
            out_.put(" as ");
            out_.put(std::string_view(r.number.data(), 18));
        }
        out_.put("; ");
        out_.put(six_digits(r.code, buffer));
        for (std::string_view name : {d.province, d.prefecture, d.county})
            if (!name.empty()) {
                out_.put(' ');
                out_.put(name);
            }
        // The year in until is the first one out of use, and 0 means the code is still in use.
        if (d.until != 0) {
            out_.put(" (out of use from ");
            out_.put(std::to_string(d.until));
            if (!d.successors.empty()) {
                out_.put(", then ");
                out_.put(d.successors);
            }
            out_.put(')');
        }
        out_.put("; born ");
        format_iso_date(r.birth, buffer);
        out_.put(std::string_view(buffer, 10));
        out_.put(", age ");
        out_.put(std::to_string(age_on(r.birth, options_.as_of)));
        out_.put("; ");
        out_.put(sex_name(r.male()));
        out_.put("; sequence ");
        out_.put(three_digits(r.sequence, buffer));
        if (r.notes & note_lowercase_x)
            out_.put("; lowercase x read as X");
        out_.put('\n');
    }

    // Builds the cells in the order of fields(), with an empty cell for what the number did not
    // yield. The strings and the cell vector are members so that their memory is reused from row
    // to row.
    void write_row(std::string_view input, const check_result& r, const division& d)
    {
        // The set reason bits become codes joined by ";" without a space, in the order of
        // all_reasons; the notes below are built the same way. A number with none leaves the
        // string empty.
        reasons_.clear();
        for (reason reason : all_reasons)
            if (r.reasons & reason)
                reasons_.append(reasons_.empty() ? "" : ";").append(reason_code(reason));
        notes_.clear();
        for (note note : all_notes)
            if (r.notes & note)
                notes_.append(notes_.empty() ? "" : ";").append(note_code(note));
        const auto name = [](std::string_view s) { return s.empty() ? cell::none() : cell::of(s); };
        cells_.clear();
        cells_.push_back(cell::of(input));
        cells_.push_back(r.has_number ? cell::of(std::string_view(r.number.data(), 18)) : cell::none());
        cells_.push_back(cell::of_bool(r.valid()));
        cells_.push_back(cell::of_list(reasons_));
        cells_.push_back(cell::of_list(notes_));
        cells_.push_back(r.has_code ? cell::of(six_digits(r.code, code_)) : cell::none());
        cells_.push_back(name(d.province));
        cells_.push_back(name(d.prefecture));
        cells_.push_back(name(d.county));
        cells_.push_back(d.until != 0 ? cell::of_int(d.until) : cell::none());
        cells_.push_back(cell::of_list(d.successors));
        if (r.has_date) {
            format_iso_date(r.birth, date_);
            cells_.push_back(cell::of(std::string_view(date_, 10)));
        } else {
            cells_.push_back(cell::none());
        }
        // A birth date after the reference date still gets its date cell, but no age.
        cells_.push_back(r.has_date && !(r.reasons & reason_future) ? cell::of_int(age_on(r.birth, options_.as_of))
                                                                    : cell::none());
        cells_.push_back(r.has_sequence ? cell::of(sex_name(r.male())) : cell::none());
        cells_.push_back(r.has_sequence ? cell::of(three_digits(r.sequence, sequence_)) : cell::none());
        // A zero character means that no check character could be worked out. The cell is made
        // from a view of the field inside r, which outlives the call to rows_.row().
        cells_.push_back(r.right_check ? cell::of(std::string_view(&r.right_check, 1)) : cell::none());
        rows_.row(cells_);
    }

    // The names and counts are parallel lists: three totals, then one entry per reason. by_reason
    // is indexed like all_reasons, so the same i serves both. Text gets one "name count" line
    // each, other formats a single row with the names as its fields.
    void write_summary()
    {
        std::vector<std::string_view> names{"total", "valid", "invalid"};
        std::vector<std::uint64_t> counts{counts_.total, counts_.valid, counts_.total - counts_.valid};
        for (std::size_t i = 0; i < all_reasons.size(); ++i) {
            names.push_back(reason_code(all_reasons[i]));
            counts.push_back(counts_.by_reason[i]);
        }
        if (args_.common.output == format::text) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                out_.put(names[i]);
                out_.put(' ');
                out_.put(std::to_string(counts[i]));
                out_.put('\n');
            }
            return;
        }
        row_writer summary(out_, args_.common.output, names);
        std::vector<cell> cells;
        for (std::uint64_t n : counts)
            cells.push_back(cell::of_int(static_cast<std::int64_t>(n)));
        summary.row(cells);
        summary.finish();
    }

    // The arguments and the writer are held by reference, so both must outlive the checker.
    const check_args& args_;
    writer& out_;
    check_options options_;
    const registry& regions_;
    row_writer rows_;
    tally counts_;
    std::vector<cell> cells_;
    std::string reasons_, notes_;
    // The cells for code, date and sequence are in use together until the row is written, so each
    // has a buffer of its own.
    char code_[6], date_[10], sequence_[3];
};

// Every line of standard input checked and written across the machine's threads: each in turn takes the
// next block of the input (a piece of a mapped file, or what it reads after the unfinished line the one
// before left), checks and formats it into its own buffer, and the buffers are written in input order from
// a small ring, so that the bytes are those one thread writes and memory stays flat.
class parallel_check {
public:
    // The members are initialised in their declared order, which matters here: rest_ views input_,
    // and slots_ is sized from threads_. The thread count is held between 1 and 8 because
    // hardware_concurrency() may return 0; eight threads get sixteen slots.
    parallel_check(const check_args& args, checker& c, writer& out)
        : checker_(c), out_(out), input_(platform::mapped_input::of_standard_input()),
          rest_(input_.mapped() ? input_.view() : std::string_view{}),
          threads_(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)), slots_(2 * threads_)
    {
        // Slot r starts with block r. Its checker keeps a reference to the slot's own writer, so
        // slots_ must not be resized or its slots moved after this.
        for (std::size_t r = 0; r < slots_.size(); ++r) {
            slots_[r].next = r;
            slots_[r].check = std::make_unique<checker>(args, slots_[r].text, false);
        }
        // An empty mapped file is at its end from the start. take() relies on this, since its
        // search position would wrap below zero with nothing left.
        end_ = input_.mapped() && rest_.empty();
    }

    // The calling thread alone writes to out_ and touches the main checker, while the workers fill
    // the slots. Taking the blocks by number restores the input order however the workers finish.
    // Returns false when the input could not be read.
    bool run(progress& shown, bool json)
    {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads_; ++t)
            workers.emplace_back([this] { work(); });
        for (std::uint64_t w = 0; out_.ok(); ++w) {
            slot& s = slots_[w % slots_.size()];
            std::unique_lock<std::mutex> lock(mutex_);
            // Block w is either finished or will never come. With three blocks claimed and the
            // input at its end, the wait for w = 3 ends without a ready slot and the loop stops.
            changed_.wait(lock, [&] { return s.ready || (end_ && w == claimed_); });
            if (!s.ready)
                break;
            // Writing may be slow, so it happens without the lock. No worker can take the slot
            // meanwhile, because its next still names block w.
            lock.unlock();
            std::string_view text = s.text.text();
            // The total is tested first so that a block without rows does not use up the one
            // take_first(); the comma is then cut from the block that really opens the output.
            if (json && s.check->total() > 0 && checker_.rows().take_first())
                text.remove_prefix(1); // the first row of all opens without a comma
            out_.put(text);
            checker_.add_counts(s.check->counts());
            shown.at(checker_.total());
            lock.lock();
            s.ready = false;
            // Hands the slot on to the block one full ring later: with 16 slots, slot 3 goes from
            // block 3 to block 19. This is also what limits how far the workers run ahead of the
            // output.
            s.next += slots_.size();
            changed_.notify_all();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Needed when the loop ends because the output failed: workers waiting for a free slot
            // would otherwise sleep on and the joins below would not return.
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& w : workers)
            w.join();
        // After the joins no worker is left to change error_, so it is read without the lock. The
        // rows of blocks taken before the failure have been written by then.
        if (error_ != 0)
            diagnose(std::string("cannot read the standard input: ") + std::strerror(error_));
        return error_ == 0;
    }

private:
    static constexpr std::size_t block = 1 << 16; // its output (up to a few hundred bytes a line) stays small

    // A slot belongs to the worker that claimed its block until ready is set, then to the writing
    // thread until next moves on. Only next and ready are shared under the mutex.
    struct slot {
        std::vector<char> bytes; // the block as read from a pipe
        std::string_view lines;  // its whole lines
        writer text;             // their output
        std::unique_ptr<checker> check;
        std::uint64_t next = 0; // the block this slot takes next
        bool ready = false;
    };

    // Each round claims and reads a block under the lock, checks its lines without it, and takes
    // the lock again to publish the result.
    void work()
    {
        for (;;) {
            slot* s = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The condition looks at claimed_ afresh on each wake, as another worker may have
                // taken the block in the meantime. It holds once the slot for the next block has
                // been written out.
                changed_.wait(lock, [&] { return stop_ || end_ || slots_[claimed_ % slots_.size()].next == claimed_; });
                if (stop_ || end_)
                    return;
                s = &slots_[claimed_ % slots_.size()];
                // Taking the block under the lock keeps the numbering equal to the input order and
                // lets one worker at a time use rest_ and carry_.
                if (!take(*s)) {
                    changed_.notify_all();
                    return;
                }
                ++claimed_;
                // At the end of the input the sleeping workers have to leave, and the writing
                // thread has to compare its block number with the final claimed_.
                if (end_)
                    changed_.notify_all();
            }
            s->text.clear();
            s->check->clear_counts();
            for (std::string_view rest = s->lines; !rest.empty();) {
                // A last line without a line break runs to the end of the text. From "a\r\nb" the
                // lines are "a", without its carriage return, and then "b".
                const std::size_t newline = std::min(rest.find('\n'), rest.size());
                std::string_view line = rest.substr(0, newline);
                if (line.ends_with('\r'))
                    line.remove_suffix(1);
                if (!line.empty()) // blank lines are no numbers
                    s->check->one(line);
                rest.remove_prefix(std::min(newline + 1, rest.size()));
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            s->ready = true;
            changed_.notify_all();
        }
    }

    // The next block of whole lines into `s` (the last line may lack its line break); false on a read error.
    bool take(slot& s)
    {
        if (input_.mapped()) {
            // The search starts on the block's last byte, so a line break exactly there ends the
            // block at 65536 bytes. A line that crosses the limit is kept whole and makes the
            // block longer.
            const std::size_t newline = rest_.find('\n', std::min(block, rest_.size()) - 1);
            const std::size_t cut = newline == std::string_view::npos ? rest_.size() : newline + 1;
            s.lines = rest_.substr(0, cut);
            rest_.remove_prefix(cut);
            end_ = rest_.empty();
            return true;
        }
        // The unfinished line first, then as much input as fits.
        const std::size_t size = std::max(block, carry_.size() * 2);
        // The buffer grows but does not shrink. Twice the unfinished line leaves at least as much
        // room for new input as the line already takes, so a very long line still makes progress.
        if (s.bytes.size() < size)
            s.bytes.resize(size);
        if (!carry_.empty()) // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(s.bytes.data(), carry_.data(), carry_.size());
        std::size_t filled = carry_.size();
        // One read may return less than was asked for, as is usual with pipes, so reading goes on
        // until the buffer is full or the input ends.
        while (!end_ && filled < s.bytes.size()) {
            std::size_t got = 0;
            int error_number = 0;
            const auto status =
                platform::read_some(0, s.bytes.data() + filled, s.bytes.size() - filled, got, error_number);
            if (status == platform::io_status::failed) {
                error_ = error_number;
                end_ = true;
                return false;
            }
            end_ = status == platform::io_status::end;
            filled += got;
        }
        // The block is cut after its last line break, except at the end of the input, where the
        // rest is taken as it is. A line of 100000 bytes fills the first 65536 without a break:
        // the cut goes back to 0, the block is empty, and the whole piece moves to carry_ for a
        // buffer of 131072.
        std::size_t cut = filled;
        if (!end_)
            while (cut > 0 && s.bytes[cut - 1] != '\n')
                --cut;
        carry_.assign(s.bytes.data() + cut, s.bytes.data() + filled);
        s.lines = std::string_view(s.bytes.data(), cut);
        return true;
    }

    checker& checker_;
    writer& out_;
    platform::mapped_input input_;
    std::string_view rest_; // the mapped file's part not yet taken
    unsigned threads_;
    std::vector<slot> slots_;
    // Guards the unread input, carry_, claimed_, end_, stop_ and error_, besides next and ready in
    // the slots.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> carry_;
    std::uint64_t claimed_ = 0; // the blocks taken so far
    bool end_ = false, stop_ = false;
    int error_ = 0;
};

// --summary over standard input: each of the machine's threads in turn takes the next block of the input
// (with the unfinished line the one before left), then counts its whole lines while the others read.
class parallel_tally {
public:
    explicit parallel_tally(checker& c) : checker_(c) {}

    // Counts can be added in any order, so this needs no ring of slots as parallel_check does. The
    // calling thread works along with the others and is the one that reports progress.
    bool run(progress& shown)
    {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        // One tally per thread, so counting needs no lock. The vector has its full size before the
        // threads start, because they hold references into it.
        std::vector<tally> partial(count);
        std::vector<std::thread> threads;
        for (unsigned i = 1; i < count; ++i)
            threads.emplace_back([this, &partial, i] { work(partial[i], nullptr); });
        work(partial[0], &shown);
        for (std::thread& t : threads)
            t.join();
        for (const tally& t : partial)
            checker_.add_counts(t);
        if (error_ != 0)
            diagnose(std::string("cannot read the standard input: ") + std::strerror(error_));
        return error_ == 0;
    }

private:
    static constexpr std::size_t block = 1 << 19; // stays in a core's cache; larger and smaller were slower here

    void work(tally& counts, progress* shown)
    {
        std::vector<char> buffer;
        for (;;) {
            std::size_t cut = 0;
            {
                // The lock covers the read and the exchange of the unfinished line. Both must
                // happen in input order, or the end of one line would be joined to the start of
                // another.
                const std::lock_guard<std::mutex> lock(mutex_);
                if (end_)
                    return;
                // The unfinished line first, then as much input as fits.
                const std::size_t size = std::max(block, carry_.size() * 2);
                if (buffer.size() < size)
                    buffer.resize(size);
                if (!carry_.empty()) // an empty vector's data() may be null, which memcpy must not get
                    std::memcpy(buffer.data(), carry_.data(), carry_.size());
                std::size_t filled = carry_.size();
                while (!end_ && filled < buffer.size()) {
                    std::size_t got = 0;
                    int error_number = 0;
                    const auto status =
                        platform::read_some(0, buffer.data() + filled, buffer.size() - filled, got, error_number);
                    if (status == platform::io_status::failed) {
                        // Setting end_ along with the error makes the other threads leave at their
                        // next turn. What this turn had read so far is not counted.
                        error_ = error_number;
                        end_ = true;
                        return;
                    }
                    end_ = status == platform::io_status::end;
                    filled += got;
                }
                cut = filled;
                if (!end_)
                    while (cut > 0 && buffer[cut - 1] != '\n')
                        --cut;
                carry_.assign(buffer.data() + cut, buffer.data() + filled);
                if (shown)
                    shown->at(read_ += cut);
            }
            // The lock is released by now, so other threads read while this one counts. The buffer
            // is the thread's own and carry_ holds a copy of the rest, so nothing here is shared.
            tally_lines(std::string_view(buffer.data(), cut), checker_.options(), checker_.regions(), counts);
        }
    }

    checker& checker_;
    std::mutex mutex_;
    std::vector<char> carry_;
    bool end_ = false;
    int error_ = 0;
    std::uint64_t read_ = 0;
};

// --summary over a file mapped into memory: split at line breaks among the machine's threads, no copy.
void tally_mapped(checker& c, std::string_view text)
{
    // Under 65536 bytes one part is used, as starting more threads would cost more than they save.
    const std::size_t parts = text.size() < (1 << 16) ? 1 : std::max(1u, std::thread::hardware_concurrency());
    std::vector<tally> partial(parts);
    std::vector<std::thread> threads;
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        std::size_t end = text.size();
        if (i + 1 < parts) {
            // Each part ends at the first line break at or after its even share: of 1000000 bytes
            // in four parts, the first looks from 250000 on. If a long line has already carried
            // start past the share, the search begins at start; once the text is used up, the
            // remaining parts are empty.
            const std::size_t newline = text.find('\n', std::max(start, text.size() * (i + 1) / parts));
            end = newline == std::string_view::npos ? text.size() : newline + 1;
        }
        const std::string_view piece = text.substr(start, end - start);
        // The piece and the index are captured by value because they change with the loop, while c
        // and partial outlive the threads, which are joined below.
        threads.emplace_back([&c, piece, &partial, i] { tally_lines(piece, c.options(), c.regions(), partial[i]); });
        start = end;
    }
    for (std::thread& t : threads)
        t.join();
    for (const tally& t : partial)
        c.add_counts(t);
}

// A mapped file is split without reading and cannot report a read error from here; other input
// goes through the reading threads. The mapping stays alive until tally_mapped() has joined its
// threads.
bool tally_input(checker& c, progress& shown)
{
    const auto input = platform::mapped_input::of_standard_input();
    if (input.mapped()) {
        tally_mapped(c, input.view());
        return true;
    }
    return parallel_tally(c).run(shown);
}

// ---- make ----

void write_made(row_writer& rows, writer& out, format f, const drawn& n, const registry& regions,
                const civil_date& as_of, std::vector<cell>& cells)
{
    char number[18];
    compose(n.code, n.birth.year, n.birth.month, n.birth.day, n.sequence, number);
    // Text output is the bare number, so the place need not be looked up.
    if (f == format::text) {
        out.put(std::string_view(number, 18));
        out.put('\n');
        return;
    }
    const division d = regions.describe(*n.entry, n.birth.year, as_of.year);
    char code[6], date[10], sequence[3];
    format_iso_date(n.birth, date);
    const auto name = [](std::string_view s) { return s.empty() ? cell::none() : cell::of(s); };
    cells.clear();
    cells.push_back(cell::of(std::string_view(number, 18)));
    cells.push_back(cell::of(six_digits(n.code, code)));
    cells.push_back(name(d.province));
    cells.push_back(name(d.prefecture));
    cells.push_back(name(d.county));
    cells.push_back(cell::of(std::string_view(date, 10)));
    // An odd sequence number stands for a male: 1 gives male, 2 gives female.
    cells.push_back(cell::of(sex_name(n.sequence % 2 == 1)));
    cells.push_back(cell::of(three_digits(n.sequence, sequence)));
    rows.row(cells);
}

// make's text output across the machine's threads: chunks of numbers made in turn into a small ring of
// buffers and written in order, so that the bytes are those one thread writes and memory stays flat.
class text_chunks {
public:
    static constexpr std::uint64_t chunk = 1024;

    explicit text_chunks(const make_plan& plan)
        : plan_(plan), count_(plan.count()), threads_(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)),
          slots_(2 * threads_)
    {
        for (std::size_t r = 0; r < slots_.size(); ++r) {
            // Room for a full chunk at 19 bytes a number, 18 characters and a line break: 1024
            // numbers take 19456 bytes. Later chunks reuse the memory.
            slots_[r].bytes.resize(chunk * 19);
            slots_[r].next = r;
        }
    }

    void run(writer& out, progress& shown)
    {
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads_; ++t)
            workers.emplace_back([this, t] { work(t); });
        // Rounded up so that a remainder gets its own chunk: 4097 numbers make five chunks, the
        // last with a single number. work() uses the same formula and must agree with it.
        const std::uint64_t chunks = (count_ + chunk - 1) / chunk;
        for (std::uint64_t c = 0; c < chunks && out.ok(); ++c) {
            slot& s = slots_[c % slots_.size()];
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return s.ready; });
            lock.unlock();
            out.put(std::string_view(s.bytes.data(), s.size));
            shown.at(std::min(count_, (c + 1) * chunk));
            lock.lock();
            s.ready = false;
            // Clearing ready and moving next on together releases the slot; the worker of the
            // later chunk waits for both.
            s.next += slots_.size();
            changed_.notify_all();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& w : workers)
            w.join();
    }

private:
    struct slot {
        std::vector<char> bytes;
        std::size_t size = 0;
        std::uint64_t next = 0; // the chunk this slot takes next
        bool ready = false;
    };

    // The number of chunks is known beforehand, so worker t simply makes chunks t, t + threads_
    // and so on, with no shared counter. With eight threads worker 3 makes chunks 3, 11 and 19, in
    // slots 3, 11 and 3 again.
    void work(unsigned t)
    {
        const std::uint64_t chunks = (count_ + chunk - 1) / chunk;
        for (std::uint64_t c = t; c < chunks; c += threads_) {
            slot& s = slots_[c % slots_.size()];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || (s.next == c && !s.ready); });
                if (stop_)
                    return;
            }
            char* at = s.bytes.data();
            for (std::uint64_t i = c * chunk, end = std::min(count_, i + chunk); i < end; ++i) {
                const drawn n = plan_.at(i);
                compose(n.code, n.birth.year, n.birth.month, n.birth.day, n.sequence, at);
                at[18] = '\n';
                at += 19;
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            // Stored for each chunk, since the last one may fill only part of its buffer.
            s.size = static_cast<std::size_t>(at - s.bytes.data());
            s.ready = true;
            changed_.notify_all();
        }
    }

    const make_plan& plan_;
    std::uint64_t count_;
    unsigned threads_;
    std::vector<slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
};

// ---- regions ----

bool in_use_in(const division& d, int year)
{
    // The end year is exclusive: a code with until 1998 is in use in 1997 and no longer in 1998.
    // An until of 0 leaves the range open.
    return d.from <= year && (d.until == 0 || year < d.until);
}

} // namespace

int run_check(const check_args& args)
{
    writer out(1, args.common.bom);
    checker c(args, out);
    progress shown(platform::is_terminal(2), "checked", 0);
    bool read_ok = true;
    // Reads standard input in the way the mode calls for, and returns false on a read error.
    const auto input = [&] {
        return args.summary ? tally_input(c, shown)
                            : parallel_check(args, c, out).run(shown, args.common.output == format::json);
    };
    if (args.numbers.empty()) {
        read_ok = input();
    } else {
        for (const std::string& number : args.numbers) {
            // A "-" among the numbers stands for standard input. input() is the left operand so
            // that it runs whatever came before, while an earlier failure is still remembered.
            if (number == "-")
                read_ok = input() && read_ok;
            else
                c.one(number);
            if (!out.ok())
                break;
        }
    }
    shown.finish();
    c.finish();
    const int status = finish_output(out, c.all_valid() ? 0 : exit_invalid);
    // A closed pipe keeps its own status even after a read error. Otherwise a read error outranks
    // the result of the checks.
    return read_ok || status == exit_closed ? status : exit_usage;
}

int run_make(const make_args& args)
{
    const registry& regions = registry::instance();
    const civil_date as_of = args.common.as_of;
    make_request request = args.request;
    // Without a seed --all runs in index order (code, date, sequence) and --count draws from a fresh seed.
    if (!request.seed && !request.all) {
        std::random_device device;
        // Two draws of 32 bits fill the upper and lower halves of the 64-bit seed.
        request.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }
    auto planned = plan_make(request, as_of, regions);
    if (!planned) {
        const make_failure& f = planned.cause();
        // The message for the count reads on from the option's name after a space; the other parts
        // are set off by a colon.
        diagnose("--" + std::string(part_name(f.part)) + (f.part == make_part::count ? " " : ": ") + f.message);
        return exit_usage;
    }
    const make_plan& plan = planned.value();
    const std::uint64_t count = plan.count();

    writer out(1, args.common.bom);
    row_writer rows(out, args.common.output,
                    {"number", "code", "province", "prefecture", "county", "birth_date", "sex", "sequence"});
    progress shown(platform::is_terminal(2), "made", count);
    std::vector<cell> cells;
    // From 4096 numbers on, text is made by several threads; shorter runs are not worth starting
    // them. Other formats go through the row writer one number at a time.
    if (args.common.output == format::text && count >= 4 * text_chunks::chunk) {
        text_chunks(plan).run(out, shown);
        shown.finish();
        return finish_output(out, 0);
    }
    for (std::uint64_t i = 0; i < count && out.ok(); ++i) {
        write_made(rows, out, args.common.output, plan.at(i), regions, as_of, cells);
        shown.tick(i);
    }
    shown.finish();
    rows.finish();
    return finish_output(out, 0);
}

int run_regions(const regions_args& args)
{
    const registry& regions = registry::instance();
    std::vector<division> all = args.list_2009 ? regions.list_2009() : regions.history();
    // The reference year filters the history only when it was given outright, and it leaves the
    // 2009 list whole.
    if (args.as_of_given && !args.list_2009)
        std::erase_if(all, [&](const division& d) { return !in_use_in(d, args.common.as_of.year); });
    if (args.query) {
        const std::string& q = *args.query;
        // A query of digits alone is matched as the beginning of a code, so "11" keeps the codes
        // from 110000 to 119999. Anything else, an empty query included, is matched against the
        // names.
        const bool digits = !q.empty() && q.find_first_not_of("0123456789") == std::string::npos;
        std::erase_if(all, [&](const division& d) {
            char code[6];
            return digits ? !six_digits(d.code, code).starts_with(q) : !matches_name(d, q);
        });
    }
    writer out(1, args.common.bom);
    row_writer rows(out, args.common.output,
                    {"code", "province", "prefecture", "name", "level", "from", "until", "successors"});
    std::vector<cell> cells;
    for (const division& d : all) {
        char code[6];
        const std::string_view name = d.level == division_level::province     ? d.province
                                      : d.level == division_level::prefecture ? d.prefecture
                                                                              : d.county;
        if (args.common.output == format::text) {
            out.put(six_digits(d.code, code));
            out.put("  ");
            out.put(level_name(d.level));
            out.put("  ");
            out.put(d.province);
            // The prefecture is shown between province and county where there is one; otherwise
            // the county follows the province directly.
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
                // Shows the last year in use, one before until: from 1980 and until 1998 give
                // "1980-1997". A code still in use ends in an open dash, "1980-".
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
            cells.push_back(cell::of(six_digits(d.code, code)));
            cells.push_back(cell::of(d.province));
            cells.push_back(d.prefecture.empty() || d.level == division_level::province ? cell::none()
                                                                                        : cell::of(d.prefecture));
            cells.push_back(cell::of(name));
            cells.push_back(cell::of(level_name(d.level)));
            cells.push_back(d.from != 0 ? cell::of_int(d.from) : cell::none());
            cells.push_back(d.until != 0 ? cell::of_int(d.until) : cell::none());
            cells.push_back(cell::of_list(d.successors));
            rows.row(cells);
        }
        // Once the output has failed there is no use in formatting the remaining rows;
        // finish_output() turns the failure into the exit status.
        if (!out.ok())
            break;
    }
    rows.finish();
    return finish_output(out, 0);
}

} // namespace velunor::cli
