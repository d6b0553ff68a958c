// velunor-cli: checks, decodes and makes identity numbers; the arguments, handed to the subcommands.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform.hpp"
#include "subcommands.hpp"
#include "words.hpp"

#ifndef VELUNOR_VERSION
// Declares the whole command line and turns the parsed subcommand into one call of its run
// function, whose return is the exit status. The language is settled first, as every message
// depends on it. Options are then bound to locals that outlive the parse, the first word is
// vetted, and the parse runs. One branch per subcommand converts the raw words into typed
// arguments; a conversion that fails has already said why, and the program ends with exit_usage
// before any input is read. Regions is handled last, as the subcommand left when no other was
// parsed.
#define VELUNOR_VERSION "0"
#endif

using namespace velunor;

namespace {

// The raw words of the options that subcommands share, as CLI11 stores them; resolve_common turns
// them into common_args. Each subcommand has an instance of its own, which must stay in place
// until the parse is over because the options hold references to its fields.
struct common_options {
    std::string as_of;
    // resolve_common uses this without a null test, so add_common_options or add_as_of_option must
    // have run on the object first.
    CLI::Option* as_of_option = nullptr;
    std::string output = "text";
    bool bom = false;
    std::string lang;
    // Stays null for redact, which registers --as-of alone; resolve_common tests for that.
    CLI::Option* lang_option = nullptr;
};

// The language the program speaks from its start: the last --lang's when it names one, looked for before the
// parse so that the parse's own failures are said in it too, else the environment's as gettext reads it (read
// here, so that no locale need be installed and Windows gives the same bytes: never the system's UI language).
idnumber::language early_language(int argc, char** argv)
{
    // A string_view cannot be built from a null pointer, so an unset variable becomes an empty
    // view.
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value ? value : "");
    };
    idnumber::language chosen =
        idnumber::language_of({variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")});
    // All arguments are looked through, those after the subcommand too, and the last usable word
    // wins: "--lang en check --lang zh-CN" speaks Chinese from the first message on.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Both spellings that CLI11 takes are known here, "--lang zh-CN" and "--lang=zh-CN";
        // substr(7) drops the seven characters of "--lang=". A --lang at the very end has no word
        // and is passed over.
        std::string_view value;
        if (argument == "--lang" && i + 1 < argc)
            value = argv[i + 1];
        else if (argument.starts_with("--lang="))
            value = argument.substr(7);
        else
            continue;
        // A word that names no language leaves the earlier choice standing, so the complaint about
        // it, made after the parse, is said in that language.
        if (const std::optional<idnumber::language> named = idnumber::parse_language(value))
            chosen = *named;
    }
    return chosen;
}

// One table serves both the check of --format and the lookup in resolve_common, so a format added
// here is accepted and mapped at once.
const std::map<std::string, cli::format> formats{
    {"text", cli::format::text}, {"csv", cli::format::csv}, {"jsonl", cli::format::jsonl}, {"json", cli::format::json}};

// The map iterates in key order, so --help and a refusal list the names as csv, json, jsonl, text.
std::vector<std::string> format_names()
{
    std::vector<std::string> out;
    for (const auto& [name, value] : formats)
        out.push_back(name);
    return out;
}

// The words an option takes, shown in its --help (":{known,off,strict}"), alphabetically; the library reads
// them after the parse, with its own messages.
CLI::Validator shown_words(std::vector<std::string_view> words)
{
    // The words came by value, so sorting them leaves the caller's list alone.
    std::sort(words.begin(), words.end());
    std::string set = "{";
    // The set starts as "{" with size 1, so the first word gets no comma and each later one does.
    for (std::string_view word : words)
        set.append(set.size() > 1 ? "," : "").append(word);
    // To CLI11 an empty string from a validator means success, so this one accepts whatever is
    // typed and only lends its description to --help. The real test is made after the parse, in
    // the branch of each subcommand.
    return CLI::Validator([](const std::string&) { return std::string(); }, set + "}");
}

// An option's word as the library reads it into `value`; false, its message said after the option's name,
// when it is not one.
template <class T>
bool read_word(const idnumber::result<T>& word, std::string_view option, T& value)
{
    // On failure `value` keeps what it held, so a default put there by the caller survives.
    if (!word) {
        cli::diagnose(std::string(option) + ": " + word.error(cli::message_language()));
        return false;
    }
    value = word.value();
    return true;
}

// A --column word into `column`; false, said, when it is none or numbers were given as arguments (a CSV input
// is standard input or a file).
bool read_column(const std::string& word, const std::vector<std::string>& numbers,
                 std::optional<cli::csv_column>& column)
{
    // Parsed into a local first, so `column` stays unset unless both tests below pass.
    cli::csv_column c;
    if (!cli::parse_csv_column(word, c)) {
        cli::diagnose(idnumber::say(cli::message_language(),
                                    "--column: {word} is no column: a name of the header row, or a number from 1",
                                    {{"word", idnumber::quoted(word)}}));
        return false;
    }
    // "-" may stand among the arguments because it means standard input, which can be CSV;
    // "--column id -" passes and "--column id 110105" is refused at that number.
    for (const std::string& number : numbers)
        if (number != "-") {
            cli::diagnose(idnumber::say(cli::message_language(),
                                        "--column: the input is CSV, read from standard input or --input FILE, not "
                                        "numbers given as arguments ({number})",
                                        {{"number", idnumber::quoted(number)}}));
            return false;
        }
    column = std::move(c);
    return true;
}

// --as-of and --format, on each subcommand.
void add_common_options(CLI::App* command, common_options& options)
{
    // The pointer is kept for its count(), which tells an option that was given from one left out,
    // whatever text it was given.
    options.as_of_option =
        command->add_option("--as-of", options.as_of, "The date taken as today (YYYY-MM-DD); default: today in UTC+8")
            ->type_name("DATE");
    // IsMember refuses other words during the parse, and the default "text" is in the table, so
    // the lookup by formats.at in resolve_common finds its key.
    command->add_option("--format", options.output, "Output format (default text)")
        ->check(CLI::IsMember(format_names()))
        ->type_name("FORMAT");
    command->add_flag("--bom", options.bom, "Begin CSV output with a UTF-8 byte-order mark (for spreadsheets)");
    options.lang_option = command
                              ->add_option("--lang", options.lang,
                                           "Language of messages and text rows: en or zh-CN (zh_CN, zh); default: "
                                           "from LANGUAGE, LC_ALL, LC_MESSAGES, LANG, else en")
                              ->type_name("LANG");
}

// --as-of alone, for a subcommand whose output is no rows (redact writes its input back).
void add_as_of_option(CLI::App* command, common_options& options)
{
    // Leaves `output` at "text", `bom` at false and `lang_option` null, values with which
    // resolve_common passes those settings by and judges only the date.
    options.as_of_option =
        command->add_option("--as-of", options.as_of, "The date taken as today (YYYY-MM-DD); default: today in UTC+8")
            ->type_name("DATE");
}

// What scan and redact look for, on each of them.
void add_find_options(CLI::App* command, cli::find_args& find)
{
    // Bound to the find_args that scan and redact each hold, so an option added here reaches both
    // subcommands.
    command->add_option("files", find.inputs, "Files to read; - or none reads standard input")->type_name("FILE");
    command->add_flag("--fifteen", find.fifteen, "Find 15-digit numbers (the 1989 layout) too");
    command->add_flag("--near", find.near,
                      "Find near misses too: runs of a number's shape that check rejects for one reason");
}

// --keep-ends H,T: how many characters of a number's head and tail stay; the rest become stars.
bool read_keep_ends(const std::string& text, cli::redact_args& redact)
{
    // Without a comma `find` gives npos, and the first substr then takes the whole text.
    const std::size_t comma = text.find(',');
    const auto head = idnumber::parse_whole_number(text.substr(0, comma), 0);
    // With npos, comma + 1 would wrap round to 0 and read the whole text again as the tail. The
    // head stands in for it instead, and the test below refuses the text for its missing comma.
    const auto tail = comma == std::string::npos ? head : idnumber::parse_whole_number(text.substr(comma + 1), 0);
    // The two ends are bounded together, not one by one: "6,4" keeps 10 and passes, "8,7" would
    // keep 15 and is refused. At 14, even a 15-digit number has one character starred.
    if (comma == std::string::npos || !head || !tail || head.value() + tail.value() > 14) {
        cli::diagnose(idnumber::say(cli::message_language(),
                                    "--keep-ends: two whole numbers H,T that keep at most 14 characters together "
                                    "(6,4): {text}",
                                    {{"text", idnumber::quoted(text)}}));
        return false;
    }
    redact.keep_head = static_cast<std::size_t>(head.value());
    redact.keep_tail = static_cast<std::size_t>(tail.value());
    return true;
}

// The as-of date, or today in China Standard Time.
bool resolve_common(const common_options& options, cli::common_args& common)
{
    // --lang's word was read before the parse (early_language); here only one it does not name fails.
    const idnumber::language l = cli::message_language();
    // A scratch value: read_word needs somewhere to put the language, but the one spoken since the
    // start is what goes into `common`.
    idnumber::language named = l;
    if (options.lang_option && options.lang_option->count() > 0 &&
        !read_word(idnumber::read_language(options.lang), "--lang", named))
        return false;
    common.lang = l;
    common.output = formats.at(options.output);
    // Refused rather than ignored, so a user who forgot --format csv learns why no mark was
    // written. This has to follow the lookup of the format.
    if (options.bom && common.output != cli::format::csv) {
        cli::diagnose(idnumber::say(l, "--bom: only CSV output begins with a byte-order mark (--format csv)"));
        return false;
    }
    common.bom = options.bom;
    // Asks whether the option was given, not whether its text is empty, so an empty --as-of goes
    // on to the date parser instead of silently meaning today.
    if (options.as_of_option->count() == 0) {
        // The clock is read here and the date stored, so later steps that use `common.as_of` agree
        // on one day even if midnight passes during a long run.
        common.as_of = idnumber::china_date(static_cast<std::int64_t>(std::time(nullptr)));
        return true;
    }
    const auto date = idnumber::parse_iso_date(options.as_of);
    if (!date) {
        cli::diagnose(idnumber::say(l, "--as-of: not a calendar date (YYYY-MM-DD): {text}",
                                    {{"text", idnumber::quoted(options.as_of)}}));
        return false;
    }
    common.as_of = *date;
    return true;
}

// The names of the program's subcommands, in the order of its --help.
std::vector<std::string> subcommand_names(const CLI::App& app)
{
    std::vector<std::string> names;
    // CLI11's get_subcommands without a filter returns the subcommands that were parsed; with one
    // it goes through those declared. The filter that accepts each is what makes the list usable
    // before the parse.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return names;
}

// A first argument that is neither a subcommand nor an option of the program, named, with where to look.
// The index of the first argument after a leading --lang and its word: the subcommand's, when one is given.
int first_word(int argc, char** argv)
{
    // argv[0] is the program's name, so the search starts at 1. For "velunor-cli --lang zh-CN
    // check" the index goes from 1 to 3, where "check" stands. The result may equal argc, so
    // callers compare before using it.
    int i = 1;
    while (i < argc) {
        const std::string_view argument = argv[i];
        if (argument == "--lang" && i + 1 < argc)
            i += 2;
        else if (argument.starts_with("--lang="))
            ++i;
        else
            break;
    }
    return i;
}

// True means that a wrong first word was found and already reported, so the caller has only to
// leave. It runs before the parse, and false leaves any other trouble to CLI11.
bool unknown_first(const std::vector<std::string>& subcommands, int argc, char** argv)
{
    const int at = first_word(argc, argv);
    // No word at all is left to the parse, which answers that a subcommand is required.
    if (at >= argc)
        return false;
    const std::string_view first = argv[at];
    if (std::find(subcommands.begin(), subcommands.end(), first) != subcommands.end())
        return false;
    // The program's own options that may stand in this place; --lang and its word were stepped
    // over by first_word. Another option of the program itself would have to be listed here, or it
    // would be refused as unknown before CLI11 saw it.
    for (std::string_view known : {"-h", "--help", "--version"})
        if (first == known)
            return false;
    const idnumber::language l = cli::message_language();
    const std::string word = "'" + std::string(first) + "'";
    // A leading dash decides the wording: "-x" is called an unknown option, "chek" an unknown
    // subcommand with the known ones listed after it.
    if (first.starts_with('-')) {
        cli::diagnose(idnumber::say(l, "unknown option {option} (see velunor-cli --help)", {{"option", word}}));
        return true;
    }
    std::string names; // "check, make, regions, mask and unmask"
    // The separator goes before each name: nothing before the first, the word for "and" before the
    // last, a comma before the others. Both come from the translations, as a language may join a
    // list in its own way.
    for (std::size_t i = 0; i < subcommands.size(); ++i)
        names
            .append(i == 0                        ? ""
                    : i + 1 == subcommands.size() ? idnumber::translate(l, "list", " and ")
                                                  : idnumber::translate(l, "list", ", "))
            .append(subcommands[i]);
    cli::diagnose(idnumber::say(l, "unknown subcommand {word}: the subcommands are {names} (see velunor-cli --help)",
                                {{"word", word}, {"names", names}}));
    return true;
}

// A failure of the parse in the language: CLI11 words its own messages in English, so those of the kinds a user
// meets are said again from their parts; any other stays as CLI11 words it.
std::string parse_failure(idnumber::language l, const CLI::Error& e)
{
    const std::string what = e.what();
    // English needs no rewording, so the text of CLI11 is returned whole and the matching below
    // runs for other languages only.
    if (l == idnumber::language::english)
        return what;
    const std::string name = e.get_name();
    const std::string_view text = what;
    // Both helpers cut at the first occurrence of the mark and count on its being there. Each use
    // below comes after a test that found it; without one, `after` would add to npos and cut at a
    // meaningless place.
    const auto before = [&](std::string_view mark) { return std::string(text.substr(0, text.find(mark))); };
    const auto after = [&](std::string_view mark) { return std::string(text.substr(text.find(mark) + mark.size())); };
    // By its text, not its name: a subcommand's ExtrasError is named after the subcommand.
    if (text.starts_with("The following argument was not expected: ") ||
        text.starts_with("The following arguments were not expected: "))
        return idnumber::say(l, "arguments that are not expected: {arguments}", {{"arguments", after("expected: ")}});
    // "--count excludes --all" splits into "--count" and "--all", which the translated sentence
    // may put in its own order.
    if (name == "ExcludesError" && text.find(" excludes ") != std::string_view::npos)
        return idnumber::say(l, "{option} excludes {other}",
                             {{"option", before(" excludes ")}, {"other", after(" excludes ")}});
    // Has to come before the next test: this text also ends with " is required", and would be said
    // there as if "A subcommand" were the name of an option.
    if (name == "RequiredError" && text == "A subcommand is required")
        return idnumber::say(l, "a subcommand is required");
    if (name == "RequiredError" && text.ends_with(" is required"))
        return idnumber::say(l, "{option} is required", {{"option", before(" is required")}});
    // For a value left out CLI11 writes, for instance, "--seed: 1 required S missing", from which
    // the option and the type are taken.
    if (name == "ArgumentMismatch" && text.find(": ") != std::string_view::npos && text.ends_with(" missing")) {
        // " required " has 10 characters and " missing" has 8. In "--seed: 1 required S missing",
        // 28 characters long, " required " starts at 9, so the type starts at 19 and has 28 - 8 -
        // 19 = 1 character, "S". Without that mark the type stays empty.
        const std::size_t required = text.find(" required ");
        const std::string option = before(": ");
        const std::string type = required == std::string_view::npos
                                     ? std::string()
                                     : std::string(text.substr(required + 10, text.size() - 8 - (required + 10)));
        return idnumber::say(l, "{option}: its value is missing ({type})", {{"option", option}, {"type", type}});
    }
    // The colon must come before " not in {"; otherwise the length computed below, an unsigned
    // difference, would wrap round.
    if (name == "ValidationError" && text.find(" not in {") != std::string_view::npos &&
        text.find(": ") < text.find(" not in {")) {
        // In "--format: xml not in {csv,json}" the colon is at 8 and " not in {" at 13, so the
        // word starts at 10 and has 13 - 8 - 2 = 3 characters, "xml". The choices are cut after "
        // not in ", which leaves their braces on.
        const std::size_t colon = text.find(": "), not_in = text.find(" not in {");
        const std::string word = "'" + std::string(text.substr(colon + 2, not_in - colon - 2)) + "'";
        return std::string(text.substr(0, colon)) + ": " +
               idnumber::say(l, "{word} not in {choices}", {{"word", word}, {"choices", after(" not in ")}});
    }
    // Reached by kinds of error not handled above, and by known kinds whose text has another
    // shape. An English message is preferred to a lost one.
    return what;
}

// --version and --help, written where they go; a write error is reported as every subcommand reports it.
int written_help(int status)
{
    // Help text may still sit in the buffer, where a full disk or a closed pipe goes unnoticed;
    // only after the flush does the state of the stream tell whether it was written.
    std::cout.flush();
    if (!std::cout) {
        // A stream can fail without setting errno, and then EIO stands in, so that the message
        // does not end in the text for "no error".
        cli::diagnose(idnumber::say(cli::message_language(), "cannot write the output: {error}",
                                    {{"error", std::strerror(errno != 0 ? errno : EIO)}}));
        return cli::exit_usage;
    }
    return status;
}

} // namespace

// The program on every system: POSIX systems enter it from main below, Windows from wmain
// (windows/main_windows.cpp), which hands it the UTF-16 command line in UTF-8.
int velunor_cli_main(int argc, char** argv)
{
    // Comes first, before anything can be read or written.
    cli::platform::prepare_streams();
    // Must precede the first diagnostic: message_language() is asked throughout, by the callback
    // for failures and by unknown_first too, both of which run before --lang has been parsed.
    cli::use_language(early_language(argc, argv));
    CLI::App app{"Checks, decodes and makes test identity numbers in the 18-character layout of GB 11643-1999",
                 "velunor-cli"};
    app.set_version_flag("--version", "velunor-cli " VELUNOR_VERSION);
    // Exactly one subcommand, which is what lets the end of this function take regions for granted
    // once the others are ruled out.
    app.require_subcommand(1);
    // --lang before the subcommand too ("velunor-cli --lang zh-CN check ..."), read as the subcommands' is.
    std::string lang;
    // By the time this is parsed its word has already taken effect through early_language; the
    // option exists so that CLI11 accepts it and a word that names no language can be refused.
    CLI::Option* lang_option =
        app.add_option("--lang", lang, "Language of messages and text rows (see a subcommand's --lang)")
            ->type_name("LANG");

    // These objects, and the strings declared further down, are written to by the parse through
    // references. They therefore live in this function and not in a helper that would return
    // before app.parse.
    common_options check_globals, make_globals, regions_globals, scan_globals, redact_globals;
    cli::check_args check;
    cli::make_args make;
    cli::regions_args regions;
    cli::scan_args scan;
    cli::redact_args redact;
    cli::corpus_args corpus;

    CLI::App* check_command = app.add_subcommand(
        "check", "Check numbers (arguments, files, or standard input one a line) and decode the valid ones");
    add_common_options(check_command, check_globals);
    check_command
        ->add_option("numbers", check.numbers,
                     "Numbers to check; - reads standard input, as do no numbers and no --input")
        ->type_name("NUMBER");
    // Each --input one file, as often as given: the words after it are numbers.
    check_command
        ->add_option("--input", check.inputs,
                     "A file of numbers, one a line (- for standard input); repeatable: the arguments' numbers are "
                     "checked first, then each file's lines, file by file in the order given")
        ->type_name("FILE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    // The default is written as a word and goes through the same conversion as a typed one. Its
    // text is also put into the help line, which is composed here, before the parse can replace
    // it.
    std::string region_rule = std::string(idnumber::region_rule_name(idnumber::region_rule::strict));
    check_command->add_option("--regions", region_rule, "Region rule (default " + region_rule + ")")
        ->check(shown_words({idnumber::region_rule_name(idnumber::region_rule::strict),
                             idnumber::region_rule_name(idnumber::region_rule::known),
                             idnumber::region_rule_name(idnumber::region_rule::off)}))
        ->type_name("RULE");
    check_command->add_flag("--summary", check.summary, "Only the counts: valid, and invalid by reason");
    std::string check_column;
    // Kept for count(): the column is read only when the option was given, so leaving it out
    // differs from giving an empty name.
    auto* check_column_option =
        check_command
            ->add_option("--column", check_column,
                         "The input is CSV with a header row: check this column's field of each record (its name in "
                         "the header, or its number from 1); the rows end with the record's line")
            ->type_name("NAME|N");
    check_command->add_flag("--compact", check.compact,
                            "Check each number without its spaces and dashes, full-width digits and X read as ASCII "
                            "(110105 1949-1231 002X); the row's input stays as given");

    CLI::App* make_command = app.add_subcommand("make", "Make distinct numbers that pass check");
    add_common_options(make_command, make_globals);
    // Numbers are taken as text and converted after the parse by the library, so that a bad one is
    // reported in the chosen language rather than in CLI11's English.
    std::string count_text = "1", seed_text;
    auto* count = make_command->add_option("--count", count_text, "How many numbers (default 1), in decimal digits")
                      ->type_name("N");
    auto* all = make_command->add_flag("--all", make.request.all, "Every number that fits");
    // CLI11 makes an exclusion mutual, so one call is enough whichever of the two comes first on
    // the command line. The default count is no clash, as only options actually given are
    // compared.
    count->excludes(all);
    // From here to --invalid the words bind straight to the request and are handed to run_make as
    // typed; --count, --sex, --codes and --seed are converted in the branch for make.
    make_command->add_option("--region", make.request.region, "A code, a code prefix or a name (广东省/广州市/越秀区)")
        ->type_name("REGION");
    make_command->add_option("--born", make.request.born, "A date, a year, a month or a range (1980-01-01..1999-12-31)")
        ->type_name("DATES");
    make_command
        ->add_option("--age", make.request.age,
                     "Age on the as-of date, MIN..MAX (default " + std::string(idnumber::default_ages) +
                         " when neither --born nor --age is given)")
        ->type_name("MIN..MAX");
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
    std::string sex, code_set = std::string(idnumber::code_set_name(idnumber::code_set::current));
    auto* sex_option = make_command->add_option("--sex", sex, "Sex (M, F, 男 and 女 too)")
                           ->check(shown_words({idnumber::sex_name(true), idnumber::sex_name(false)}))
                           ->type_name("SEX");
    make_command->add_option("--codes", code_set, "Which division codes (default " + code_set + ")")
        ->check(shown_words({idnumber::code_set_name(idnumber::code_set::current),
                             idnumber::code_set_name(idnumber::code_set::list_2009),
                             idnumber::code_set_name(idnumber::code_set::period)}))
        ->type_name("CODES");
    // The pointer tells "no seed" from "seed 0", which is a legal seed, so no number could serve
    // as a mark for absence.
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
    // Of the code sets, regions lists the history (the default) or the 2009 list.
    const std::string_view list_2009 = idnumber::code_set_name(idnumber::code_set::list_2009);
    std::string codes;
    // Here no default word is shown: leaving the option out selects the history, and the one word
    // it takes selects the list. The branch at the end therefore looks at count() as well as at
    // the text.
    auto* regions_codes = regions_command->add_option("--codes", codes, "The 2009 list's table")
                              ->check(shown_words({list_2009}))
                              ->type_name(std::string(list_2009));

    CLI::App* scan_command = app.add_subcommand(
        "scan", "Find the identity numbers in files or standard input: path:line:column:number, rows or counts");
    add_common_options(scan_command, scan_globals);
    add_find_options(scan_command, scan.find);
    scan_command->footer(
        "A number is a run of 17 ASCII digits and a digit, X or x (with --fifteen, of 15 digits) that no ASCII digit "
        "touches\non either side and that check accepts as of --as-of. Anything else bounds it: CJK text, "
        "punctuation,\nfull-width signs, and ASCII letters on both sides (ID11010519491231002X, "
        "11010519491231002Xabc).\nExit status: 0 found, 1 none, 2 an error.");
    // Declared before --summary because that option needs the pointer to exclude it.
    auto* only_count =
        scan_command->add_flag("--only-count", scan.only_count, "Only the count of numbers found, a line per input");
    scan_command
        ->add_flag("--summary", scan.summary, "Only the counts of all inputs: numbers by kind, near misses by reason")
        ->excludes(only_count);

    CLI::App* redact_command = app.add_subcommand(
        "redact",
        "Write files or standard input with every number found replaced by stars, every other byte as it came");
    // redact gets no --lang of its own, but one placed before the subcommand still sets the
    // language of its messages.
    add_as_of_option(redact_command, redact_globals);
    add_find_options(redact_command, redact.find);
    // The default is compared as text after the parse to tell whether --keep-ends asks for
    // anything beside --mask, so this literal and that comparison must change together.
    std::string keep_ends = "0,0";
    redact_command
        ->add_option("--keep-ends", keep_ends,
                     "How many characters of each number's head and tail stay, H,T (default 0,0: all stars; 6,4 keeps "
                     "the division code and the last four)")
        ->type_name("H,T");
    redact_command->add_flag("--mask", redact.mask,
                             "Replace each number by its pseudonym (as velunor-cli mask makes it) rather than stars: "
                             "a valid number of the same kind and kept parts, the same for the same number");
    redact_command
        ->add_option("--key-file", redact.key_file,
                     "The key of --mask: a file of 64 hexadecimal digits (default the file VELUNOR_KEY_FILE names)")
        ->type_name("FILE");
    // Held as text with its option, since what is kept may only be set when --keep was given;
    // otherwise each kind of number follows its own default.
    std::string redact_keep;
    auto* redact_keep_option =
        redact_command
            ->add_option(
                "--keep", redact_keep,
                "What --mask's pseudonyms keep: none, or of region|prefecture|province, date|month|year|decade "
                "and sex (default each kind's own)")
            ->type_name("LIST");
    redact_command->add_option("--tweak", redact.tweak, "--mask's context: another tweak, other pseudonyms")
        ->type_name("TEXT");
    redact_command
        ->add_option("--edition", redact.edition,
                     "The division history --mask's classes come from (default " +
                         std::string(idnumber::mask_editions().back()) + ")")
        ->type_name("NAME");
    redact_command->add_flag("--allow-small-domain", redact.allow_small_domain,
                             "Let --mask keep so much that a class holds fewer than 1,000,000 numbers");
    redact_command->add_flag("--in-place", redact.in_place,
                             "Replace each file (a new file beside it renamed over it, mode and owner kept) rather "
                             "than write standard output");

    CLI::App* corpus_command = app.add_subcommand(
        "corpus", "Write a labelled corpus for measuring finders of numbers: text, and its labels as JSON lines");
    // As with make, the numbers stay text until after the parse. --seed has no default: it is
    // marked required, so the parse fails without it.
    std::string corpus_seed, corpus_lines = "10000", corpus_every = "2";
    corpus_command->add_option("--seed", corpus_seed, "Seed: the same seed and version give the same corpus")
        ->type_name("S")
        ->required();
    corpus_command->add_option("--lines", corpus_lines, "How many lines (default 10000)")->type_name("N");
    corpus_command->add_option("--every", corpus_every, "One line in N plants a number or a near miss (default 2)")
        ->type_name("N");
    corpus_command->add_option("--output", corpus.output, "The corpus's file (default standard output)")
        ->type_name("FILE");
    corpus_command
        ->add_option("--labels", corpus.labels,
                     "The labels' file, JSON lines (default the output's name and .labels.jsonl)")
        ->type_name("FILE");

    // mask and unmask: the same options (but --new-key, mask's own), the same run.
    common_options mask_globals[2];
    // In each of these arrays index 0 belongs to mask and 1 to unmask, matching the order of
    // mask_commands below. The options keep references into the elements, so arrays of fixed size
    // fit where a growing vector might move them.
    cli::mask_args masks[2];
    std::string mask_columns[2], keeps[2];
    CLI::App* mask_commands[2] = {
        app.add_subcommand("mask", "Mask numbers (arguments, files, standard input one a line, or a CSV column) as "
                                   "keyed pseudonyms that stay valid, keeping the parts --keep names"),
        app.add_subcommand("unmask", "Give back the numbers that mask made pseudonyms of, with the same key, "
                                     "--tweak, --keep and --edition")};
    CLI::Option* mask_column_options[2];
    CLI::Option* keep_options[2];
    for (int i = 0; i < 2; ++i) {
        CLI::App* command = mask_commands[i];
        cli::mask_args& a = masks[i];
        // The one field that sets the direction of the run; it follows from the index, so swapping
        // the two commands above would swap masking and unmasking.
        a.unmask = i == 1;
        const std::string verb = i == 0 ? "mask" : "unmask";
        add_common_options(command, mask_globals[i]);
        command
            ->add_option("numbers", a.numbers,
                         "Numbers to " + verb +
                             ", each written on a line of its own; - reads standard input, as "
                             "do no numbers and no --input")
            ->type_name("NUMBER");
        // Takes one file per --input, as for check: in "--input a.txt -" the dash is a separate
        // argument and not a second file.
        command
            ->add_option("--input", a.inputs,
                         "A file of numbers, one a line (- for standard input), every line written in order with its "
                         "line end as it came; repeatable, after the arguments' numbers")
            ->type_name("FILE")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->allow_extra_args(false);
        mask_column_options[i] =
            command
                ->add_option("--column", mask_columns[i],
                             "The input is CSV with a header row: only this column's field of each record changes "
                             "(its name in the header, or its number from 1); every other byte is written as it came")
                ->type_name("NAME|N");
        command
            ->add_option("--key-file", a.key_file,
                         "The key: a file of 64 hexadecimal digits (default: the file VELUNOR_KEY_FILE names); a key "
                         "is never given on the command line")
            ->type_name("FILE");
        // Registered for mask alone, so unmask refuses --new-key during the parse, as an argument
        // it does not expect.
        if (i == 0)
            command
                ->add_option("--new-key", a.new_key,
                             "Write a new key from the system's random source to FILE, readable by you alone, and "
                             "mask nothing; an existing file is never replaced")
                ->type_name("FILE");
        command
            ->add_option("--tweak", a.tweak,
                         "A context (a table's or a column's name): the same number gets another pseudonym in "
                         "another context; without one, the same everywhere, so that joins hold")
            ->type_name("TEXT");
        // The pointer is needed after the parse: its count() decides whether `keep` is set at all
        // or left for the default of each kind.
        keep_options[i] = command
                              ->add_option("--keep", keeps[i],
                                           "What the pseudonym keeps: at most one of region, prefecture, province; "
                                           "at most one of date, month, year, decade; and sex; or none (default: "
                                           "each kind's, below)")
                              ->type_name("LIST");
        command
            ->add_option("--edition", a.edition,
                         "The edition of the division history the classes are built from (default: the newest, " +
                             std::string(idnumber::mask_editions().back()) + ")")
            ->type_name("NAME");
        command->add_flag("--allow-small-domain", a.allow_small_domain,
                          "Allow a --keep whose classes may hold fewer than 1,000,000 numbers, which protect little");
        command->add_flag("--summary", a.summary,
                          "Only the counts: lines " + std::string(i == 0 ? "masked" : "unmasked") +
                              ", near misses, and lines passed as they came (no digit)");
        // Given as a function, so the text is built only when help is printed and not on each run.
        command->footer([] { return cli::mask_help(); });
    }

    // A usage error is one line, as every start-up failure of the program.
    const std::vector<std::string> subcommands = subcommand_names(app);
    std::string used = "velunor-cli"; // and the subcommand, for the pointer to its --help
    // A failed parse may not say which subcommand it was in, so the word is looked up in the
    // arguments. "velunor-cli check --bad" then points to "velunor-cli check --help", and a word
    // that is no subcommand leaves the pointer at the program's own help.
    if (const int at = first_word(argc, argv);
        at < argc && std::find(subcommands.begin(), subcommands.end(), argv[at]) != subcommands.end())
        used.append(" ").append(argv[at]);
    // app.exit calls this when it reports a failure. `used` is captured by reference and outlives
    // that call. The language is asked for at that moment, not when the callback is made.
    app.failure_message([&used](const CLI::App*, const CLI::Error& e) {
        const idnumber::language l = cli::message_language();
        return "velunor-cli: " +
               idnumber::say(l, "{error} (see {command} --help)",
                             {{"error", cli::visible(parse_failure(l, e))}, {"command", used}}) +
               "\n";
    });
    // Before the parse, so that a mistyped subcommand is answered with the word itself and the
    // names that exist.
    if (unknown_first(subcommands, argc, argv))
        return cli::exit_usage;

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 raises --help and --version as exceptions too, with status 0. exit() prints the
        // help, the version or the failure line, and returns the status.
        const int status = app.exit(e);
        // The many error codes of CLI11 are folded into exit_usage, so a script has one status to
        // test for wrong usage. With status 0, written_help still has to confirm that the text got
        // out.
        return status == 0 ? written_help(0) : cli::exit_usage;
    }

    idnumber::language named = cli::message_language();
    // Concerns only a --lang before the subcommand; one after it is checked by resolve_common. The
    // result is not used further, because the language already applies.
    if (lang_option->count() > 0 && !read_word(idnumber::read_language(lang), "--lang", named))
        return cli::exit_usage;

    if (check_command->parsed()) {
        // The || chain stops at the first failure, so a command line with several mistakes yields
        // one message, not a heap of them.
        if (!read_word(idnumber::parse_region_rule(region_rule), "--regions", check.regions) ||
            !resolve_common(check_globals, check.common) ||
            (check_column_option->count() > 0 && !read_column(check_column, check.numbers, check.column)))
            return cli::exit_usage;
        // Has to follow read_column, which fills `check.column`; set earlier, this would miss an
        // input given through --column alone.
        check.lines = !check.inputs.empty() || check.column.has_value();
        return cli::run_check(check);
    }
    // The parse accepted one subcommand, so at most one turn gets past this test, and that turn
    // returns.
    for (int i = 0; i < 2; ++i) {
        if (!mask_commands[i]->parsed())
            continue;
        cli::mask_args& a = masks[i];
        if (!resolve_common(mask_globals[i], a.common) ||
            (mask_column_options[i]->count() > 0 && !read_column(mask_columns[i], a.numbers, a.column)))
            return cli::exit_usage;
        // The default is text, so this catches only a --format that asked for something else. With
        // --summary the output is counts, which can take any of the formats.
        if (!a.summary && a.common.output != cli::format::text) {
            cli::diagnose(idnumber::say(cli::message_language(),
                                        "--format: {command} writes its input's lines as they came; only --summary's "
                                        "counts take a format",
                                        {{"command", mask_commands[i]->get_name()}}));
            return cli::exit_usage;
        }
        // Making a key and masking are separate jobs, and a command line that mixes them is
        // refused before a key file is written.
        if (!a.new_key.empty() && (!a.numbers.empty() || !a.inputs.empty() || a.column || !a.key_file.empty() ||
                                   a.summary || !a.tweak.empty() || keep_options[i]->count() > 0)) {
            cli::diagnose(
                idnumber::say(cli::message_language(), "--new-key: writes a new key and masks nothing: give it alone"));
            return cli::exit_usage;
        }
        if (keep_options[i]->count() > 0) {
            // Parsed into a local and assigned afterwards, so `a.keep` is set only from a list
            // that was read in full.
            idnumber::mask_keep keep;
            if (!read_word(idnumber::parse_keep(keeps[i]), "--keep", keep))
                return cli::exit_usage;
            a.keep = keep;
        }
        return cli::run_mask(a);
    }
    if (make_command->parsed()) {
        // A placeholder for read_word to write over; it reaches the request only when --sex was
        // given, so the male value here is no default.
        idnumber::sex only = idnumber::sex::male;
        if (sex_option->count() > 0) {
            if (!read_word(idnumber::parse_sex(sex), "--sex", only))
                return cli::exit_usage;
            make.request.only_sex = only;
        }
        if (!read_word(idnumber::parse_code_set(code_set), "--codes", make.request.codes) ||
            !read_word(idnumber::parse_whole_number(count_text, 1), "--count", make.request.count))
            return cli::exit_usage;
        // Without --seed the field is left alone, so run_make can tell that it has to draw one.
        if (seed->count() > 0) {
            std::uint64_t value = 0;
            if (!read_word(idnumber::parse_whole_number(seed_text, 0), "--seed", value))
                return cli::exit_usage;
            make.request.seed = value;
        }
        if (!resolve_common(make_globals, make.common))
            return cli::exit_usage;
        return cli::run_make(make);
    }
    if (scan_command->parsed()) {
        if (!resolve_common(scan_globals, scan.common))
            return cli::exit_usage;
        return cli::run_scan(scan);
    }
    if (redact_command->parsed()) {
        // The ends are read even with --mask: the default "0,0" gives 0 and 0 and passes, while a
        // malformed list is reported whichever way the numbers are to be replaced.
        if (!read_keep_ends(keep_ends, redact) || !resolve_common(redact_globals, redact.common))
            return cli::exit_usage;
        // These options mean nothing for stars. Ignoring them would let a user who forgot --mask
        // believe that the output holds pseudonyms.
        if (!redact.mask && (redact_keep_option->count() > 0 || !redact.key_file.empty() || !redact.tweak.empty() ||
                             !redact.edition.empty() || redact.allow_small_domain)) {
            cli::diagnose(
                idnumber::say(cli::message_language(),
                              "--key-file, --keep, --tweak, --edition and --allow-small-domain go with --mask"));
            return cli::exit_usage;
        }
        // Compared as text, so an explicit "--keep-ends 0,0" is accepted beside --mask, as it asks
        // for no more than the default.
        if (redact.mask && keep_ends != "0,0") {
            cli::diagnose(
                idnumber::say(cli::message_language(), "--keep-ends: stars, or --mask's pseudonyms: not both"));
            return cli::exit_usage;
        }
        // Comes after the test above, so at this point a given --keep implies --mask.
        if (redact_keep_option->count() > 0) {
            idnumber::mask_keep keep;
            if (!read_word(idnumber::parse_keep(redact_keep), "--keep", keep))
                return cli::exit_usage;
            redact.keep = keep;
        }
        return cli::run_redact(redact);
    }
    // The corpus takes neither a date nor a format, so there is no resolve_common here; its three
    // numbers are converted and the run begins.
    if (corpus_command->parsed()) {
        if (!read_word(idnumber::parse_whole_number(corpus_seed, 0), "--seed", corpus.seed) ||
            !read_word(idnumber::parse_whole_number(corpus_lines, 0), "--lines", corpus.lines) ||
            !read_word(idnumber::parse_whole_number(corpus_every, 1), "--every", corpus.every))
            return cli::exit_usage;
        return cli::run_corpus(corpus);
    }
    // From here on the subcommand is regions. The validator on --codes accepts any word, so the
    // comparison with the one legal name is made here, in the same wording that a refused --format
    // gets.
    if (regions_codes->count() > 0 && codes != list_2009) {
        std::string choices(1, '{'); // appended: GCC 12 warns falsely on "{" + std::string
        choices.append(list_2009).append("}");
        cli::diagnose("--codes: " + idnumber::say(cli::message_language(), "{word} not in {choices}",
                                                  {{"word", idnumber::quoted(codes)}, {"choices", choices}}));
        return cli::exit_usage;
    }
    if (!resolve_common(regions_globals, regions.common))
        return cli::exit_usage;
    // resolve_common fills in today when no date was given, so `common.as_of` alone cannot show
    // whether the user asked for a day; this flag carries that on to run_regions.
    regions.as_of_given = !regions_globals.as_of.empty();
    // The word has been checked above, so its mere presence is enough to select the list.
    regions.list_2009 = regions_codes->count() > 0;
    return cli::run_regions(regions);
}

#ifndef _WIN32
int main(int argc, char** argv)
{
    return velunor_cli_main(argc, argv);
}
#endif
