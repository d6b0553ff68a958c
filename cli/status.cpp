// The program's one-line messages, and the status a run's output leaves.
#include "status.hpp"

#include <cstdio>
#include <cstring>

#include "output.hpp"

namespace velunor::cli {

namespace {

// Holds the message language, writes messages to standard error and settles the exit status from
// the output's state, a stop signal and failed inputs.
idnumber::language chosen = idnumber::language::english;

} // namespace

void use_language(idnumber::language l)
{
    chosen = l;
}

idnumber::language message_language()
{
    return chosen;
}

void diagnose(const std::string& message)
{
    std::fprintf(stderr, "velunor-cli: %s\n", visible(message).c_str());
}

int finish_output(writer& out, int status)
{
    // Buffered bytes may fail only here, so closed() and error() are asked after it.
    out.flush();
    if (out.closed())
        return exit_closed;
    if (out.error() != 0) {
        diagnose(idnumber::say(chosen, "cannot write the output: {error}", {{"error", std::strerror(out.error())}}));
        return exit_usage;
    }
    return status;
}

int exit_status(int status, int stopped, bool ok)
{
    if (status == exit_closed)
        return status;
    // SIGINT, 2, gives 130, even when an input failed too.
    if (stopped != 0)
        return 128 + stopped;
    return ok ? status : exit_usage;
}

} // namespace velunor::cli
