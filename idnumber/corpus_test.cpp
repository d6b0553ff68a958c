// The labelled corpus: the same seed gives the same bytes, each label names the bytes at its offset, and each
// label holds by check (a number valid, a near miss of its one reason, a look-alike of no run a finder reads).
#include "corpus.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

namespace {

// Generates whole corpora in memory and tests them in two ways. One test compares runs of equal
// and different seeds. The other walks the labels in order, checks each against the bytes it
// points at, and puts the planted numbers and near misses through the number check, tallying kinds
// and reasons on the way. The registry here serves both the maker and that check, so both work
// from the same regions.
const registry& regions = registry::instance();

struct made_corpus {
    std::string text;
    std::vector<corpus_label> labels;
};

made_corpus make_corpus(std::uint64_t seed, std::uint64_t lines)
{
    auto maker = corpus_maker::create({seed, lines, 2}, regions);
    EXPECT_TRUE(maker) << maker.error();
    made_corpus c;
    // The call in the condition does all the work. Lines pile up in one string because label
    // offsets count from the corpus's start, so they index `c.text` directly.
    while (maker.value().next_line(c.text, c.labels)) {
    }
    return c;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

TEST(idnumber_corpus_test, a_seed_gives_the_same_corpus_and_another_seed_another)
{
    const made_corpus a = make_corpus(7, 3000), b = make_corpus(7, 3000), c = make_corpus(8, 3000);
    EXPECT_EQ(a.text, b.text);
    ASSERT_EQ(a.labels.size(), b.labels.size());
    for (std::size_t i = 0; i < a.labels.size(); ++i)
        EXPECT_EQ(a.labels[i].offset, b.labels[i].offset);
    EXPECT_NE(a.text, c.text);
    EXPECT_EQ(std::count(a.text.begin(), a.text.end(), '\n'), 3000);
}

TEST(idnumber_corpus_test, every_label_names_its_bytes_and_holds_by_check_with_every_kind_and_look_alike_planted)
{
    const made_corpus c = make_corpus(1, 6000);
    const check_options options{corpus_as_of, region_rule::strict};
    std::map<std::string, int> whats;
    std::set<std::string> reasons;
    std::uint64_t last = 0;
    for (const corpus_label& l : c.labels) {
        SCOPED_TRACE(l.text);
        // This stops the test at a label past the end, as the `substr` and indexing below need an
        // offset within the text.
        ASSERT_LE(l.offset + l.text.size(), c.text.size());
        EXPECT_EQ(c.text.substr(l.offset, l.text.size()), l.text);
        EXPECT_GE(l.offset, last); // in order, none inside another
        last = l.offset + l.text.size();
        // A planted text stands alone: no digit touches it.
        EXPECT_FALSE(l.offset > 0 && is_digit(c.text[l.offset - 1]));
        EXPECT_FALSE(last < c.text.size() && is_digit(c.text[last]));
        ++whats[std::string(l.what)];
        if (l.expected == expect::none)
            continue;
        const check_result r = check_number(l.text, options, regions);
        if (l.expected == expect::number) {
            EXPECT_TRUE(r.valid());
            EXPECT_EQ(kind_code(r.number_kind), l.what);
        } else {
            // `reasons` is a bit mask; the cast to a single `reason` below means something only
            // when exactly one bit is set.
            ASSERT_TRUE(std::has_single_bit(r.reasons));
            EXPECT_EQ(reason_code(static_cast<reason>(r.reasons)), l.reason);
            reasons.insert(std::string(l.reason));
        }
    }
    // Indexing the map gives 0 for a kind that was never planted, so an absent kind fails here
    // too.
    for (const char* what : {"resident", "resident-15", "permit-hk", "permit-mo", "permit-tw", "foreign-2023",
                             "near-resident", "near-permit", "near-foreign", "near-length", "near-character",
                             "bank-card", "bank-card-holding-number", "order-number", "snowflake-id", "credit-code"})
        EXPECT_GT(whats[what], 5) << what;
    for (const char* reason :
         {"check_character", "date", "future", "early", "region", "nationality", "china_nationality"})
        EXPECT_TRUE(reasons.count(reason)) << reason;
}
