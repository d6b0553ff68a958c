// corpus: the labelled corpus of a seed written out, its text and beside it its labels as JSON lines.
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corpus.hpp"
#include "platform.hpp"
#include "subcommands.hpp"

namespace velunor::cli {

using namespace velunor::idnumber;

int run_corpus(const corpus_args& args)
{
    // An output of "a.txt" gives "a.txt.labels.jsonl". With both names empty this would be a bare
    // suffix, but the next test returns before it is used.
    const std::string labels_name = !args.labels.empty() ? args.labels : args.output + ".labels.jsonl";
    if (args.output.empty() && args.labels.empty()) {
        diagnose(say(message_language(),
                     "--labels: a file for the labels is needed when the corpus goes to standard output"));
        return exit_usage;
    }
    // The maker is created before either output is opened, so refused arguments return without
    // touching a file.
    auto maker = corpus_maker::create({args.seed, args.lines, args.every}, registry::instance());
    if (!maker) {
        diagnose(maker.error(message_language()));
        return exit_usage;
    }
    int error = 0;
    const int text_fd = args.output.empty() ? 1 : platform::open_output(args.output.c_str(), error);
    if (text_fd < 0) {
        diagnose(say(message_language(), "--output: cannot open {name}: {error}",
                     {{"name", "'" + args.output + "'"}, {"error", std::strerror(error)}}));
        return exit_usage;
    }
    const int labels_fd = platform::open_output(labels_name.c_str(), error);
    if (labels_fd < 0) {
        diagnose(say(message_language(), "--labels: cannot open {name}: {error}",
                     {{"name", "'" + labels_name + "'"}, {"error", std::strerror(error)}}));
        // Descriptor 1 is standard output, which was not opened here and is left open.
        if (text_fd != 1)
            platform::close_output(text_fd, error);
        return exit_usage;
    }
    writer text(text_fd), labels(labels_fd);
    std::string line;
    std::vector<corpus_label> planted;
    // One record serves all the labels: each assignment below replaces the last label's value, and
    // the ordered type keeps the keys in the order they were first set.
    nlohmann::ordered_json record;
    // A stop or a failed write is looked for between lines, so a line that was put has its labels
    // put as well.
    while (text.ok() && labels.ok() && platform::stop_signal() == 0) {
        line.clear();
        planted.clear();
        if (!maker.value().next_line(line, planted))
            break;
        text.put(line);
        for (const corpus_label& l : planted) {
            record["offset"] = l.offset;
            record["length"] = l.text.size();
            record["text"] = l.text;
            record["what"] = l.what;
            record["expect"] = expect_code(l.expected);
            // An empty reason is written as null, not as an empty string, so the key is on every
            // label's line.
            record["reason"] = l.reason.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(l.reason);
            labels.put(record.dump());
            labels.put('\n');
        }
    }
    // A file written to its end and closed, or said why not.
    const auto close_file = [&](writer& w, int fd, const std::string& name) {
        // The flush comes before the test, since bytes still held could fail to be written. A
        // writer's own error is reported ahead of the one from closing.
        w.flush();
        if (w.ok() && platform::close_output(fd, error))
            return true;
        diagnose(say(message_language(), "cannot write {name}: {error}",
                     {{"name", "'" + name + "'"}, {"error", std::strerror(w.error() != 0 ? w.error() : error)}}));
        return false;
    };
    // Reached after a stop too, so what was made until then is still flushed. The labels' result
    // is kept apart from the text's status, and exit_status gets both.
    const bool closed = close_file(labels, labels_fd, labels_name);
    const int stopped = platform::stop_signal();
    int status = 0;
    // Standard output is ended by finish_output and not closed as a file.
    if (text_fd == 1)
        status = finish_output(text, 0);
    else if (!close_file(text, text_fd, args.output))
        status = exit_usage;
    return exit_status(status, stopped, closed);
}

} // namespace velunor::cli
