// velunor-cli: checks, decodes and makes identity numbers; the arguments, handed to the subcommands.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "subcommands.hpp"
#include "platform.hpp"

#ifndef VELUNOR_VERSION
#define VELUNOR_VERSION "0"
#endif

using namespace velunor;

namespace {

struct common_options {
    std::string as_of;
    CLI::Option* as_of_option = nullptr;
    std::string output = "text";
    bool bom = false;
};

// A choice among names: the option holds the name, checked by the parser against the keys.
template <class T>
T chosen(const std::map<std::string, T>& names, const std::string& name)
{
    return names.at(name);
}

template <class T>
std::vector<std::string> keys(const std::map<std::string, T>& names)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : names)
        out.push_back(key);
    return out;
}

const std::map<std::string, cli::format> formats{
    {"text", cli::format::text}, {"csv", cli::format::csv}, {"jsonl", cli::format::jsonl}, {"json", cli::format::json}};
const std::map<std::string, idnumber::region_rule> region_rules{{"strict", idnumber::region_rule::strict},
                                                                {"known", idnumber::region_rule::known},
                                                                {"off", idnumber::region_rule::off}};
const std::map<std::string, idnumber::sex> sexes{{"male", idnumber::sex::male}, {"female", idnumber::sex::female}};
const std::map<std::string, idnumber::code_set> code_sets{{"current", idnumber::code_set::current},
                                                          {"2009", idnumber::code_set::list_2009},
                                                          {"period", idnumber::code_set::period}};

// --as-of and --format, on each subcommand.
void add_common_options(CLI::App* command, common_options& options)
{
    options.as_of_option =
        command->add_option("--as-of", options.as_of, "The date taken as today (YYYY-MM-DD); default: today in UTC+8")
            ->type_name("DATE");
    command->add_option("--format", options.output, "Output format (default text)")
        ->check(CLI::IsMember(keys(formats)))
        ->type_name("FORMAT");
    command->add_flag("--bom", options.bom, "Begin CSV output with a UTF-8 byte-order mark (for spreadsheets)");
}

// The as-of date, or today in China Standard Time.
bool resolve_common(const common_options& options, cli::common_args& common)
{
    common.output = chosen(formats, options.output);
    if (options.bom && common.output != cli::format::csv) {
        std::fprintf(stderr, "velunor-cli: --bom: only CSV output begins with a byte-order mark (--format csv)\n");
        return false;
    }
    common.bom = options.bom;
    if (options.as_of_option->count() == 0) {
        common.as_of = idnumber::china_date(static_cast<std::int64_t>(std::time(nullptr)));
        return true;
    }
    const auto date = idnumber::parse_iso_date(options.as_of);
    if (!date) {
        cli::diagnose("--as-of: not a calendar date (YYYY-MM-DD): " + idnumber::quoted(options.as_of));
        return false;
    }
    common.as_of = *date;
    return true;
}

// A whole number as an option gives it: decimal digits only (leading zeros are decimal too), from `least`.
bool read_number(const std::string& text, std::string_view option, std::uint64_t least, std::uint64_t& value)
{
    const std::string range = std::to_string(least) + " to 18446744073709551615";
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) {
        cli::diagnose(std::string(option) + ": " + idnumber::quoted(text) +
                      " is not a whole number in decimal digits (" + range + ")");
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range || end != text.data() + text.size()) {
        cli::diagnose(std::string(option) + ": " + text + " is more than 18446744073709551615");
        return false;
    }
    if (value < least) {
        cli::diagnose(std::string(option) + ": " + text + " is less than " + std::to_string(least) + " (" + range +
                      ")");
        return false;
    }
    return true;
}

const char* const subcommands[] = {"check", "make", "regions"};

// A first argument that is neither a subcommand nor an option of the program, named, with where to look.
bool unknown_first(int argc, char** argv)
{
    if (argc < 2)
        return false;
    const std::string_view first = argv[1];
    for (std::string_view known : {"check", "make", "regions", "-h", "--help", "--version"})
        if (first == known)
            return false;
    if (first.starts_with('-'))
        cli::diagnose("unknown option '" + std::string(first) + "' (see velunor-cli --help)");
    else
        cli::diagnose("unknown subcommand '" + std::string(first) +
                      "': the subcommands are check, make and regions (see velunor-cli --help)");
    return true;
}

// --version and --help, written where they go; a write error is reported as every subcommand reports it.
int written_help(int status)
{
    std::cout.flush();
    if (!std::cout) {
        cli::diagnose(std::string("cannot write the output: ") + std::strerror(errno != 0 ? errno : EIO));
        return cli::exit_usage;
    }
    return status;
}

} // namespace

// The program on every system: POSIX systems enter it from main below, Windows from wmain
// (windows/platform_windows.cpp), which hands it the UTF-16 command line in UTF-8.
int velunor_cli_main(int argc, char** argv)
{
    cli::platform::prepare_streams();
    CLI::App app{"Checks, decodes and makes test identity numbers in the 18-character layout of GB 11643-1999",
                 "velunor-cli"};
    app.set_version_flag("--version", "velunor-cli " VELUNOR_VERSION);
    app.require_subcommand(1);
    // A usage error is one line, as every start-up failure of the program.
    std::string used = "velunor-cli"; // and the subcommand, for the pointer to its --help
    if (argc >= 2)
        for (const char* known : subcommands)
            if (std::string_view(argv[1]) == known)
                used += std::string(" ") + known;
    app.failure_message([&used](const CLI::App*, const CLI::Error& e) {
        return "velunor-cli: " + cli::visible(e.what()) + " (see " + used + " --help)\n";
    });
    if (unknown_first(argc, argv))
        return cli::exit_usage;

    common_options check_globals, make_globals, regions_globals;
    cli::check_args check;
    cli::make_args make;
    cli::regions_args regions;

    CLI::App* check_command = app.add_subcommand(
        "check", "Check numbers (arguments, or standard input one a line) and decode the valid ones");
    add_common_options(check_command, check_globals);
    check_command->add_option("numbers", check.numbers, "Numbers to check; none or - reads standard input")
        ->type_name("NUMBER");
    std::string region_rule = "strict";
    check_command->add_option("--regions", region_rule, "Region rule (default strict)")
        ->check(CLI::IsMember(keys(region_rules)))
        ->type_name("RULE");
    check_command->add_flag("--summary", check.summary, "Only the counts: valid, and invalid by reason");

    CLI::App* make_command = app.add_subcommand("make", "Make distinct numbers that pass check");
    add_common_options(make_command, make_globals);
    std::string count_text = "1", seed_text;
    auto* count = make_command->add_option("--count", count_text, "How many numbers (default 1), in decimal digits")
                      ->type_name("N");
    auto* all = make_command->add_flag("--all", make.request.all, "Every number that fits");
    count->excludes(all);
    make_command->add_option("--region", make.request.region, "A code, a code prefix or a name (广东省/广州市/越秀区)")
        ->type_name("REGION");
    make_command->add_option("--born", make.request.born, "A date, a year, a month or a range (1980-01-01..1999-12-31)")
        ->type_name("DATES");
    make_command->add_option("--age", make.request.age, "Age on the as-of date, MIN..MAX")->type_name("MIN..MAX");
    make_command
        ->add_option("--kind", make.request.kind, "resident (default), permit-hk, permit-mo, permit-tw or foreign-2023")
        ->type_name("KIND");
    make_command
        ->add_option("--nationality", make.request.nationality,
                     "A foreign-2023 number's nationality: ISO 3166-1 numeric or alpha-3 code, Chinese or English name")
        ->type_name("NATION");
    make_command
        ->add_option("--invalid", make.request.invalid,
                     "Near misses, each with one fault drawn among these (check,date,future,early,region,period,"
                     "length,character,nationality,china)")
        ->type_name("FAULT[,FAULT...]");
    std::string sex, code_set = "current";
    make_command->add_option("--sex", sex, "Sex")->check(CLI::IsMember(keys(sexes)))->type_name("SEX");
    make_command->add_option("--codes", code_set, "Which division codes (default current)")
        ->check(CLI::IsMember(keys(code_sets)))
        ->type_name("CODES");
    auto* seed = make_command
                     ->add_option("--seed", seed_text,
                                  "Seed, 0 to 18446744073709551615: the same seed and arguments give the same output")
                     ->type_name("S");
    make_command->add_flag("--verbose", make.verbose,
                           "Say the seed drawn on standard error even when it is no terminal");

    CLI::App* regions_command =
        app.add_subcommand("regions", "List the divisions with their periods of use, or those matching QUERY");
    add_common_options(regions_command, regions_globals);
    regions_command->add_option("query", regions.query, "A code prefix or a name (广东省/广州市)")->type_name("QUERY");
    std::string codes;
    regions_command->add_option("--codes", codes, "The 2009 list's table")
        ->check(CLI::IsMember({"2009"}))
        ->type_name("2009");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? written_help(0) : cli::exit_usage;
    }

    if (check_command->parsed()) {
        check.regions = chosen(region_rules, region_rule);
        if (!resolve_common(check_globals, check.common))
            return cli::exit_usage;
        return cli::run_check(check);
    }
    if (make_command->parsed()) {
        if (!sex.empty())
            make.request.only_sex = chosen(sexes, sex);
        make.request.codes = chosen(code_sets, code_set);
        if (!read_number(count_text, "--count", 1, make.request.count))
            return cli::exit_usage;
        if (seed->count() > 0) {
            std::uint64_t value = 0;
            if (!read_number(seed_text, "--seed", 0, value))
                return cli::exit_usage;
            make.request.seed = value;
        }
        if (!resolve_common(make_globals, make.common))
            return cli::exit_usage;
        return cli::run_make(make);
    }
    if (!resolve_common(regions_globals, regions.common))
        return cli::exit_usage;
    regions.as_of_given = !regions_globals.as_of.empty();
    regions.list_2009 = codes == "2009";
    return cli::run_regions(regions);
}

#ifndef _WIN32
int main(int argc, char** argv)
{
    return velunor_cli_main(argc, argv);
}
#endif
