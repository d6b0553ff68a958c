// redact: files or standard input written with every number found replaced (by stars, or by its pseudonym) and
// every other byte as it came, to standard output or, with --in-place, each file replaced whole or not at all.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "finder.hpp"
#include "key_file.hpp"
#include "platform.hpp"
#include "replace_file.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

int run_redact(const redact_args& args)
{
    const std::vector<std::string> inputs = args.find.inputs.empty() ? std::vector<std::string>{"-"} : args.find.inputs;
    if (args.in_place)
        for (const std::string& name : inputs)
            if (name == "-") {
                diagnose(say(message_language(), "--in-place: standard input is no file to replace"));
                return exit_usage;
            }
    const scan_options options{{args.common.as_of, region_rule::strict}, args.find.fifteen, args.find.near};
    writer out(1);
    // --in-place: the file being written, and whether its input is skipped (it could not be replaced).
    std::unique_ptr<file_replacement> replacement;
    std::unique_ptr<writer> file_out;
    std::size_t replacing = inputs.size();
    bool failed = false, skipping = false;

    std::optional<masker> pseudonyms;
    if (args.mask) {
        wiped<mask_key> key{};
        if (!read_key_file(args.key_file, "redact --mask", key))
            return exit_usage;
        mask_options mask{args.tweak, args.keep, args.edition, args.allow_small_domain, args.common.as_of};
        result<masker> made = masker::create(key, mask, registry::instance());
        if (!made) {
            diagnose(made.error(message_language()));
            return exit_usage;
        }
        pseudonyms.emplace(std::move(made).value());
    }
    const auto replace = [&](found_block& b) {
        replace_hits(b, [&](char* at, const scan_hit& h) {
            if (pseudonyms) { // a pseudonym has its number's length: the bytes around it stay where they were
                char pseudonym[18];
                pseudonyms->mask_to(std::string_view(at, h.length), pseudonym);
                std::memcpy(at, pseudonym, h.length);
                return;
            }
            const std::size_t head = std::min<std::size_t>(args.keep_head, h.length);
            const std::size_t tail = std::min<std::size_t>(args.keep_tail, h.length - head);
            std::memset(at + head, '*', h.length - head - tail);
        });
    };
    const auto start_file = [&](std::size_t input) {
        replacing = input;
        skipping = false;
        replacement = std::make_unique<file_replacement>();
        std::string message;
        if (!replacement->begin(inputs[input], message)) {
            diagnose(message);
            failed = skipping = true;
            replacement.reset();
            return;
        }
        file_out = std::make_unique<writer>(replacement->fd());
    };
    find_in_inputs(inputs, options, replace, [&](found_block& b) {
        const std::string& name = inputs[b.input];
        if (b.event == found_block::what::not_opened) {
            diagnose(say(message_language(), "{input}: {error}",
                         {{"input", shown_name(name)}, {"error", std::strerror(b.error)}}));
            failed = true;
            return out.ok();
        }
        if (args.in_place && replacing != b.input)
            start_file(b.input);
        if (b.event == found_block::what::block) {
            if (!skipping) // (a file refused has no new file to write)
                (args.in_place ? *file_out : out).put_through(b.block.own());
            if (!args.in_place && b.block.waits)
                out.flush();
            return out.ok();
        }
        // The input's end.
        bool whole = true;
        if (b.error != 0) {
            diagnose(say(message_language(), "{input}: cannot read: {error}",
                         {{"input", shown_name(name)}, {"error", std::strerror(b.error)}}));
            whole = false;
        } else if (b.changed) {
            diagnose(say(message_language(), "{input}: changed while it was read: the file became shorter",
                         {{"input", shown_name(name)}}));
            whole = false;
        }
        failed = failed || !whole;
        if (args.in_place && !skipping) {
            file_out->flush();
            std::string message;
            if (!whole) {
                diagnose(say(message_language(), "{input}: left as it was", {{"input", "'" + name + "'"}}));
            } else if (!file_out->ok()) {
                diagnose(say(message_language(), "{input}: cannot write the new file: {error}; left as it was",
                             {{"input", "'" + name + "'"}, {"error", std::strerror(file_out->error())}}));
                failed = true;
            } else if (!replacement->commit(message)) {
                diagnose(say(message_language(), "{message}; left as it was", {{"message", message}}));
                failed = true;
            }
            replacement.reset(); // abandoned unless committed
            file_out.reset();
        }
        return out.ok();
    });
    if (replacement) // stopped before the input's end: the file stays as it was
        replacement.reset();
    const int stopped = platform::stop_signal();
    return exit_status(finish_output(out, 0), stopped, !failed);
}

} // namespace velunor::cli
