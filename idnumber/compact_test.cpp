// Numbers compacted (each character dropped or mapped, and its neighbours in UTF-8 kept) and grouped for reading.
#include "compact.hpp"

#include <string>

#include <gtest/gtest.h>

using namespace velunor::idnumber;

TEST(idnumber_compact_test, spaces_and_dashes_go_and_full_width_digits_and_x_become_ascii)
{
    struct case_t {
        std::string text, compacted;
    } cases[] = {
        {"110105 19491231 002X", "11010519491231002X"},
        {"110105-19491231-002x", "11010519491231002x"},
        {"１１０１０５１９４９１２３１００２Ｘ", "11010519491231002X"},
        {"１２３４５６７８９０ｘ", "1234567890x"},
        // Every character dropped: the ideographic space, the dashes U+2010-2015, minus, full-width hyphen-minus.
        {"1\u3000\u2010\u2011\u2012\u2013\u2014\u2015\u2212\uff0d2", "12"},
        // Their neighbours in UTF-8 stay: U+200F and U+2016 beside the dashes, U+2211 and U+2213 beside minus,
        // U+3001 beside the space, U+FF0C and U+FF0E beside U+FF0D, U+FF0F and U+FF1A beside the digits,
        // Ｗ Ｙ ｗ ｙ beside Ｘ and ｘ.
        {"\u200f\u2016\u2211\u2213\u3001", "\u200f\u2016\u2211\u2213\u3001"},
        {"\uff0c\uff0e\uff0f\uff1a\uff37\uff39\uff57\uff59", "\uff0c\uff0e\uff0f\uff1a\uff37\uff39\uff57\uff59"},
        // Other spaces are no part of this: a tab, a no-break space, an en space.
        {"1\t2\u00a03\u20024", "1\t2\u00a03\u20024"},
        {"", ""},
        {" - ", ""},
        // Bytes that are not UTF-8 stay, a sequence cut short at the end too.
        {"\xff"
         "1 2\xe2\x80",
         "\xff"
         "12\xe2\x80"},
        {"1\xef\xbc", "1\xef\xbc"},
        {"\x80\x90\xef\xbc\x91", "\x80\x90"
                                 "1"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compact(c.text), c.compacted);
    }
}

TEST(idnumber_compact_test, into_a_room_no_more_is_written_than_it_holds_and_the_whole_size_is_told)
{
    struct case_t {
        std::size_t (*to)(std::string_view, char*, std::size_t);
        std::string text, whole;
    } cases[] = {
        {compact_to, "１１０１０５ 1949-1231 ００２Ｘ", "11010519491231002X"},
        {format_number_to, "11010519491231002X", "110105 19491231 002X"},
        {format_number_to, "１10105194912310020", "１10105 19491231 0020"},
    };
    for (const case_t& c : cases)
        for (std::size_t room = 0; room <= c.whole.size() + 2; ++room) {
            SCOPED_TRACE(c.text + " in " + std::to_string(room));
            std::string out(c.whole.size() + 4, '#');
            EXPECT_EQ(c.to(c.text, out.data(), room), c.whole.size());
            const std::size_t written = std::min(room, c.whole.size());
            EXPECT_EQ(out.substr(0, written), c.whole.substr(0, written));
            EXPECT_EQ(out.substr(written), std::string(out.size() - written, '#'));
        }
}

TEST(idnumber_compact_test, eighteen_and_fifteen_characters_are_grouped_and_nothing_else)
{
    struct case_t {
        std::string text, formatted;
    } cases[] = {
        {"11010519491231002X", "110105 19491231 002X"},
        {"110105491231002", "110105 491231 002"},
        {"CAN440012345678", "CAN440 012345 678"},
        // Counted in characters: a full-width digit is one.
        {"１10105194912310020", "１10105 19491231 0020"},
        {"1101051949123100", "1101051949123100"},
        {"11010519491231002X1", "11010519491231002X1"},
        {"110105 19491231 002X", "110105 19491231 002X"}, // already grouped: 20 characters
        {"", ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number(c.text), c.formatted);
    }
    // Grouping what was compacted gives the form people read.
    EXPECT_EQ(format_number(compact("１１０１０５-1949 1231-００２ｘ")), "110105 19491231 002x");
}
