/* A C99 program over velunor.h: checks and decodes a number, makes seeded numbers, lists divisions, masks and
   unmasks numbers, and meets each kind of failure as a value; prints what failed and exits 1, or prints a count of what passed. */
#include <stdio.h>
#include <string.h>

#include "velunor.h"

/* Counted by expect alone; main prints both and turns `failed` into the exit code. */
static int passed = 0, failed = 0;

/* A failed expectation is printed and counted, but the program goes on. Later steps of the same
   function then run on whatever state the query was left in. */
static void expect(int holds, const char* what)
{
    if (holds) {
        ++passed;
    } else {
        ++failed;
        printf("failed: %s\n", what);
    }
}

/* Whether the current row's cell named `name` holds `text` (NULL: absent). */
static int cell_is(const velunor_query* q, const char* name, const char* text)
{
    size_t i, size = 0;
    const char* value;
    /* A linear search by name; i equal to the field count afterwards means that no field has it. */
    for (i = 0; i < velunor_query_fields(q); ++i)
        if (strcmp(velunor_query_field_name(q, i), name) == 0)
            break;
    /* An unknown field name fails even when `text` is NULL, so a misspelt name can't pass as an
       absent cell. */
    if (i == velunor_query_fields(q))
        return 0;
    value = velunor_cell(q, i, &size);
    if (!text)
        return value == NULL;
    /* The size is compared before the bytes, because a cell comes as a pointer and a size and
       isn't read as a NUL-terminated string. */
    return value != NULL && size == strlen(text) && memcmp(value, text, size) == 0;
}

/* Takes the length with strlen, so `value` must not be NULL. To remove an option, the tests call
   velunor_query_set themselves with NULL and 0. */
static int set(velunor_query* q, const char* name, const char* value)
{
    return velunor_query_set(q, name, value, strlen(value));
}

static void check(void)
{
    velunor_query* q = NULL;
    uint16_t verdicts[4];
    /* Three lines with both kinds of ending, the last with no newline at all. The calls pass
       sizeof lines - 1 to leave out the closing NUL. */
    const char lines[] = "11010519491231002X\n11010519491231002\r\n11010519491231002Y";
    expect(velunor_query_new(&q, VELUNOR_CHECK) == VELUNOR_OK, "a check query");
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strcmp(velunor_query_failed_option(q), "as_of") == 0,
           "no as-of date: no clock is read");
    expect(set(q, "as_of", "2024-01-01") == VELUNOR_OK && velunor_query_prepare(q) == VELUNOR_OK, "prepared");
    expect(velunor_check_reasons(q, "11010519491231002X", 18) == 0, "the standard example is valid");
    expect(velunor_check_reasons(q, "11010519491231002", 17) == velunor_reason_bit(0), "17 characters: length");
    /* The verdicts are bit sets: 0 for the valid first line, 1 (bit 0) for the second with its 17
       characters, 2 (bit 1) for the third, which ends in Y. The CR must not be counted, or the
       second line would have 18 characters. */
    expect(velunor_check_lines(q, lines, sizeof lines - 1, verdicts, 4, 1) == 3 && verdicts[0] == 0 &&
               verdicts[1] == 1 && verdicts[2] == 2,
           "three lines, CR LF among them");
    expect(velunor_check_row(q, "11010519491231002X", 18) == VELUNOR_OK, "a row");
    expect(velunor_query_fields(q) == 24 && velunor_query_table_fields(q) == 23, "a check row's fields");
    /* Born on 1949-12-31, the holder turned 74 on 2023-12-31, one day before the as-of date of
       2024-01-01. The prefecture is expected to be absent, not empty. */
    expect(cell_is(q, "county", "朝阳区") && cell_is(q, "prefecture", NULL) && cell_is(q, "age", "74") &&
               cell_is(q, "valid", "true") && cell_is(q, "birth_date", "1949-12-31") &&
               cell_is(q, "address", "北京市朝阳区") && cell_is(q, "kind_zh", "居民身份证"),
           "the row decodes the number");
    expect(velunor_query_field_type(q, 2) == VELUNOR_BOOLEAN && velunor_cell_number(q, 2) == 1, "valid is true");
    /* 19490230 is 30 February, so there is no birth date to show. Both reasons are reported,
       joined by a semicolon. */
    expect(velunor_check_row(q, "110105194902300021", 18) == VELUNOR_OK &&
               cell_is(q, "reasons", "date;check_character") && cell_is(q, "birth_date", NULL),
           "an invalid number's reasons");
    /* This prepare has to fail: it leaves the query unprepared, which the row asked for next
       depends on. */
    expect(set(q, "regions", "loose") == VELUNOR_OK && velunor_query_prepare(q) == VELUNOR_BAD_VALUE &&
               strcmp(velunor_query_message(q), "'loose' not in {known,off,strict}") == 0 &&
               strcmp(velunor_query_failed_option(q), "regions") == 0,
           "a region rule that is none");
    expect(velunor_check_row(q, "1", 1) == VELUNOR_NOT_PREPARED, "a row of an unprepared query");
    expect(velunor_query_set(q, "colour", "red", 3) == VELUNOR_UNKNOWN_OPTION, "an unknown option");
    velunor_query_free(q);
}

/* Compares made numbers with fixed texts, so a change to how a seed picks numbers fails here. */
static void make(void)
{
    velunor_query* q = NULL;
    char number[19], lines[64];
    const char* expected[] = {"440105200809040863", "440106199709215380", "44010320011123230X"};
    uint64_t i;
    expect(velunor_query_new(&q, VELUNOR_MAKE) == VELUNOR_OK, "a make query");
    set(q, "as_of", "2026-12-21");
    set(q, "count", "3");
    set(q, "region", "广东省/广州市");
    set(q, "age", "18..30");
    set(q, "sex", "女");
    set(q, "seed", "7");
    expect(velunor_query_prepare(q) == VELUNOR_OK && velunor_query_count(q) == 3, "three numbers planned");
    for (i = 0; i < 3; ++i)
        expect(velunor_make_number(q, i, number) == 18 && memcmp(number, expected[i], 18) == 0,
               "the seed's numbers, as every front end makes them");
    /* Rows 1 and 2 take 18 characters and a newline each: 2 * 19 = 38 bytes, with the second
       number starting at offset 19. */
    expect(velunor_make_lines(q, 1, lines, sizeof lines) == 38 && memcmp(lines, expected[1], 18) == 0 &&
               lines[18] == '\n' && memcmp(lines + 19, expected[2], 18) == 0,
           "the numbers from the second on, a line each");
    /* Two lines need 38 bytes, so 37 hold just one. A line is written whole or not at all. */
    expect(velunor_make_lines(q, 0, lines, 37) == 19, "as many as the room holds");
    expect(velunor_query_row(q, 1) == VELUNOR_OK && cell_is(q, "number", expected[1]) && cell_is(q, "sex", "female") &&
               velunor_query_table_fields(q) == 8,
           "a made number's row");
    /* With a count of 3 the rows are 0 to 2, so 3 is the first index out of range. */
    expect(velunor_query_row(q, 3) == VELUNOR_OUT_OF_RANGE, "past the last row");
    set(q, "count", "501");
    set(q, "region", "420111");
    set(q, "born", "1987-06-05");
    /* Removes the age set above, leaving the birth date alone to fix when the holder was born. */
    velunor_query_set(q, "age", NULL, 0);
    /* One region code, one birth date and one sex leave only the three-digit sequence to vary. Its
       last digit is even for a woman, so 500 of the 1000 values fit, one fewer than the 501 asked
       for. */
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE &&
               strcmp(velunor_query_message(q), "501 is more than the 500 numbers that fit") == 0 &&
               strcmp(velunor_query_failed_option(q), "count") == 0,
           "more than fit");
    set(q, "count", "0");
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE &&
               strcmp(velunor_query_message(q), "0 is not a whole number from 1 to 18446744073709551615") == 0,
           "a count of 0");
    velunor_query_free(q);
}

/* Without born and age, the numbers of people aged 18 to 60 on the as-of date. */
static void default_ages(void)
{
    velunor_query* q = NULL;
    char number[19];
    uint64_t i;
    int all_aged = 1;
    velunor_query_new(&q, VELUNOR_MAKE);
    set(q, "as_of", "2026-12-21");
    set(q, "count", "2000");
    set(q, "seed", "1");
    /* With neither born nor age set, this prepare falls back on the default ages. */
    expect(velunor_query_prepare(q) == VELUNOR_OK, "a make of no born and no age");
    for (i = 0; i < velunor_query_count(q); ++i) {
        /* Born from 1965-12-22 to 2008-12-21: YYYYMMDD compares as text. */
        velunor_make_number(q, i, number);
        /* The birth date is the eight characters from offset 6. Someone born on 1965-12-22 turns
           61 the day after the as-of date, and someone born on 2008-12-21 turns 18 on it, so both
           ends are included. The flag gathers 2000 comparisons into one expectation. */
        all_aged = all_aged && memcmp(number + 6, "19651222", 8) >= 0 && memcmp(number + 6, "20081221", 8) <= 0;
    }
    expect(all_aged, "every holder is 18 to 60");
    set(q, "as_of", "1917-06-01");
    /* Anyone aged 18 on 1917-06-01 was born in 1899 or earlier. Only the first 40 characters, the
       fixed part of the message, are compared; the cause that follows is left open. */
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strcmp(velunor_query_failed_option(q), "age") == 0 &&
               strncmp(velunor_query_message(q), "no number fits the default ages 18..60: ", 40) == 0,
           "a default that leaves nothing says it is the default");
    set(q, "age", "0..17");
    expect(velunor_query_prepare(q) == VELUNOR_OK, "an age replaces the default");
    velunor_query_free(q);
}

/* A check of numbers as typed: compacted when asked, the row's input as it came. */
static void compact_check(void)
{
    velunor_query* q = NULL;
    uint16_t verdicts[3];
    const char typed[] = "110105 1949-1231 002X";
    /* The second line begins with two full-width digits 1 (U+FF11). */
    const char lines[] = "110105 1949-1231 002X\r\n\xef\xbc\x91\xef\xbc\x91 0105491231002\n1 2";
    velunor_query_new(&q, VELUNOR_CHECK);
    set(q, "as_of", "2024-01-01");
    /* As typed, the number has 21 characters with its two spaces and the dash, so the length bit
       is set. */
    expect(velunor_query_prepare(q) == VELUNOR_OK && velunor_check_reasons(q, typed, strlen(typed)) == 1,
           "spaced and dashed: wrong length unless compacted");
    set(q, "compact", "true");
    /* Setting an option makes the query unprepared, so it is prepared again before the same text
       is checked a second time. */
    expect(velunor_query_prepare(q) == VELUNOR_OK && velunor_check_reasons(q, typed, strlen(typed)) == 0,
           "compacted: valid");
    /* The second line compacts to the 15 digits 110105491231002, an older number that is valid.
       The third compacts to 12, which has the wrong length. */
    expect(velunor_check_lines(q, lines, sizeof lines - 1, verdicts, 3, 1) == 3 && verdicts[0] == 0 &&
               verdicts[1] == 0 && verdicts[2] == 1,
           "lines compacted, full-width digits among them");
    expect(velunor_check_row(q, typed, strlen(typed)) == VELUNOR_OK && cell_is(q, "input", typed) &&
               cell_is(q, "number", "11010519491231002X") && cell_is(q, "valid", "true"),
           "the row keeps the input as it came");
    set(q, "compact", "yes");
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strcmp(velunor_query_failed_option(q), "compact") == 0 &&
               strcmp(velunor_query_message(q), "'yes' not in {false,true}") == 0,
           "compact is true or false");
    velunor_query_free(q);
}

/* velunor_compact and velunor_format into rooms of every size, snprintf's way, and never past them. */
static void compact_and_format(void)
{
    /* Both functions share one signature, so a table of pointers can put each through the same
       sizes. The first case mixes full-width digits, an ideographic space, a dash and a full-width
       x, which comes out as a small x: compacting changes the width but not the case. */
    struct {
        size_t (*make)(const char*, size_t, char*, size_t);
        const char* text;
        const char* whole;
    } cases[] = {
        {velunor_compact,
         "\xef\xbc\x91\xef\xbc\x91\xe3\x80\x80"
         "0105-19491231\xe2\x80\x94"
         "002\xef\xbd\x98",
         "11010519491231002x"},
        {velunor_format, "11010519491231002X", "110105 19491231 002X"},
        {velunor_format, "110105491231002", "110105 491231 002"},
        {velunor_format, "1101", "1101"},
    };
    size_t c, room;
    char out[32];
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        const size_t whole = strlen(cases[c].whole);
        /* A NULL room of 0 bytes asks only for the size of the whole text. */
        int kept = cases[c].make(cases[c].text, strlen(cases[c].text), NULL, 0) == whole;
        for (room = 1; room <= whole + 2; ++room) {
            /* One byte of the room goes to the NUL. For the whole text 1101, a room of 3 holds 11
               and the NUL, and a room of 6 holds all four characters. */
            const size_t written = room - 1 < whole ? room - 1 : whole;
            memset(out, '#', sizeof out);
            /* The size returned is that of the whole text, however small the room. The # fill
               shows that the byte after the NUL was not touched; the longest text has 20
               characters, so `out` is large enough for that look. */
            kept = kept && cases[c].make(cases[c].text, strlen(cases[c].text), out, room) == whole &&
                   memcmp(out, cases[c].whole, written) == 0 && out[written] == '\0' && out[written + 1] == '#';
        }
        expect(kept, cases[c].whole);
    }
    /* A NULL text with a size, and a NULL room with a capacity, both give 0 and write nothing. */
    expect(velunor_compact(NULL, 3, out, sizeof out) == 0 && velunor_format("1", 1, NULL, 4) == 0, "misuse");
}

static void regions(void)
{
    velunor_query* q = NULL;
    expect(velunor_query_new(&q, VELUNOR_REGIONS) == VELUNOR_OK, "a listing");
    set(q, "query", "广东省/深圳市");
    expect(velunor_query_prepare(q) == VELUNOR_OK && velunor_query_count(q) > 10, "Shenzhen's divisions");
    /* The row for the city itself comes before those of its districts. */
    expect(velunor_query_row(q, 0) == VELUNOR_OK && cell_is(q, "code", "440300") && cell_is(q, "level", "prefecture"),
           "the prefecture first");
    velunor_query_free(q);
}

/* The newline at the end is part of the test: a key with a line ending must still be accepted. */
static const char key[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n";

static void mask(void)
{
    velunor_query* q = NULL;
    char out[64], back[64];
    const char lines[] = "11010519491231002X\r\nN/A\n110105194912310021\n";
    /* As large as the input, since masking keeps the length of each line. */
    char lines_out[sizeof lines], lines_back[sizeof lines];
    uint64_t counts[3] = {0, 0, 0};
    int outcome = 0;
    expect(velunor_query_new(&q, VELUNOR_MASK) == VELUNOR_OK, "a mask query");
    set(q, "as_of", "2026-12-21");
    /* The message is searched for pieces of the refused key, from its start and its end, because a
       message may well end up in a log. */
    expect(set(q, "key", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeZZ") == VELUNOR_OK &&
               velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strcmp(velunor_query_failed_option(q), "key") == 0 &&
               strstr(velunor_query_message(q), "0011") == NULL && strstr(velunor_query_message(q), "ZZ") == NULL,
           "a key that is no key, refused without its content");
    /* Taken away again so that the later prepare runs without a key. */
    velunor_query_set(q, "key", NULL, 0);
    set(q, "keep", "province,year,date");
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strcmp(velunor_query_failed_option(q), "keep") == 0,
           "two times kept");
    velunor_query_set(q, "keep", NULL, 0);
    set(q, "edition", "1999");
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strstr(velunor_query_message(q), "2024") != NULL,
           "an unknown edition, the known ones named");
    velunor_query_set(q, "edition", NULL, 0);
    /* Without a key there is no masker, but the classes of each kind can still be listed as rows. */
    expect(velunor_query_prepare(q) == VELUNOR_OK && velunor_query_count(q) == 6, "keyless: the kinds' classes");
    expect(velunor_query_row(q, 0) == VELUNOR_OK && cell_is(q, "kind", "resident") &&
               cell_is(q, "keep", "province,year,sex"),
           "a resident's default keep");
    /* Returns 0 and not 18, which tells a query that can't mask from a room that is too small. */
    expect(velunor_mask(q, "11010519491231002X", 18, out, sizeof out, VELUNOR_TO_PSEUDONYM, &outcome) == 0 &&
               outcome == VELUNOR_MASK_FAILED,
           "no mask without a key");
    set(q, "key", key);
    expect(velunor_query_prepare(q) == VELUNOR_OK, "prepared with a key");
    /* Offsets 0 and 6 are the province and the birth year. Unmasking the result must give back the
       number just masked. */
    expect(velunor_mask(q, "11010519491231002X", 18, out, sizeof out, VELUNOR_TO_PSEUDONYM, &outcome) == 18 &&
               outcome == VELUNOR_MASKED && memcmp(out, "11010519491231002X", 18) != 0 && memcmp(out, "11", 2) == 0 &&
               memcmp(out + 6, "1949", 4) == 0 &&
               velunor_mask(q, out, 18, back, sizeof back, VELUNOR_TO_ORIGINAL, NULL) == 18 &&
               memcmp(back, "11010519491231002X", 18) == 0,
           "a number masked, its province and year kept, and unmasked");
    {
        velunor_query* c = NULL;
        velunor_query_new(&c, VELUNOR_CHECK);
        set(c, "as_of", "2026-12-21");
        velunor_query_prepare(c);
        expect(velunor_check_reasons(c, out, 18) == 0, "the pseudonym is valid");
        velunor_query_free(c);
    }
    expect(velunor_mask(q, "N/A", 3, out, sizeof out, VELUNOR_TO_PSEUDONYM, &outcome) == 3 &&
               outcome == VELUNOR_PASSED && memcmp(out, "N/A", 3) == 0,
           "no digit: passed");
    /* A room of 17 is one byte short: the needed size of 18 is returned, while the outcome still
       reports the failure. */
    expect(velunor_mask(q, "11010519491231002X", 18, out, 17, VELUNOR_TO_PSEUDONYM, &outcome) == 18 &&
               outcome == VELUNOR_MASK_FAILED,
           "no room: the size needed");
    /* The counts are indexed by outcome: the two numbers fall under 0 and 1, and N/A under 2.
       Offset 18 is just past the first number, so the six bytes compared are its CR LF and the
       whole second line. */
    expect(velunor_mask_lines(q, lines, sizeof lines - 1, lines_out, sizeof lines_out, VELUNOR_TO_PSEUDONYM, counts) ==
                   sizeof lines - 1 &&
               counts[0] + counts[1] == 2 && counts[2] == 1 && memcmp(lines_out + 18, "\r\nN/A\n", 6) == 0,
           "lines masked, CR LF and a line with no digit as they came");
    expect(velunor_mask_lines(q, lines_out, sizeof lines - 1, lines_back, sizeof lines_back, VELUNOR_TO_ORIGINAL,
                              NULL) == sizeof lines - 1 &&
               memcmp(lines_back, lines, sizeof lines - 1) == 0,
           "lines unmasked");
    set(q, "keep", "region,date,sex");
    /* Region, date and sex together leave 500 sequences to a class, as in the make test above, and
       such a small class has to be asked for. */
    expect(velunor_query_prepare(q) == VELUNOR_BAD_VALUE && strcmp(velunor_query_failed_option(q), "keep") == 0 &&
               strstr(velunor_query_message(q), "only 500 numbers") != NULL,
           "a class of 500 refused");
    set(q, "small_domain", "true");
    expect(velunor_query_prepare(q) == VELUNOR_OK, "and allowed");
    velunor_query_set(q, "keep", NULL, 0);
    /* Row 2 is the third kind and field 2 its smallest class, read as a number and not as text. */
    expect(velunor_query_prepare(q) == VELUNOR_OK && velunor_query_row(q, 2) == VELUNOR_OK &&
               cell_is(q, "kind", "permit-hk") && cell_is(q, "keep", "decade") && velunor_cell_number(q, 2) >= 1000000,
           "a permit's default keeps less");
    velunor_query_free(q);
}

/* The lang option: every kind's messages and a check's `messages` cell in Chinese, and a language it has none of
   refused as any other word. */
static void lang(void)
{
    velunor_query *q = NULL, *m = NULL;
    expect(velunor_query_new(&q, VELUNOR_CHECK) == VELUNOR_OK && set(q, "as_of", "2024-01-01") == VELUNOR_OK &&
               set(q, "lang", "zh-CN") == VELUNOR_OK && velunor_query_prepare(q) == VELUNOR_OK,
           "a check in Chinese");
    /* The sequence 002 is even, hence female. Only the messages cell changes with the language;
       reason codes and words stay as they are for programs to read. */
    expect(velunor_check_row(q, "110105194912310021", 18) == VELUNOR_OK &&
               cell_is(q, "messages", "校验码错误：1，正确的是 X") && cell_is(q, "reasons", "check_character") &&
               cell_is(q, "sex", "female"),
           "its messages in Chinese, its codes and words as in English");
    expect(set(q, "regions", "loose") == VELUNOR_OK && velunor_query_prepare(q) == VELUNOR_BAD_VALUE &&
               strcmp(velunor_query_message(q), "'loose' 不在 {known,off,strict} 之中") == 0,
           "a failure in Chinese");
    /* `regions` still holds the bad word from the step above, yet `lang` is the option blamed,
       because the language is read before the others. */
    expect(set(q, "lang", "fr") == VELUNOR_OK && velunor_query_prepare(q) == VELUNOR_BAD_VALUE &&
               strcmp(velunor_query_failed_option(q), "lang") == 0 &&
               strcmp(velunor_query_message(q), "'fr' not in {en,zh-CN}") == 0,
           "a language with no catalog, said in English");
    /* Both bad words have to go before the query can be prepared again. */
    expect(set(q, "lang", "en") == VELUNOR_OK && velunor_query_set(q, "regions", NULL, 0) == VELUNOR_OK &&
               velunor_query_prepare(q) == VELUNOR_OK && velunor_check_row(q, "110105194912310021", 18) == VELUNOR_OK &&
               cell_is(q, "messages", "wrong check character: 1, the right one is X"),
           "English again");
    /* Plain zh chooses Chinese too. The plan again leaves 500 numbers, this time the odd sequences
       of a man. */
    expect(velunor_query_new(&m, VELUNOR_MAKE) == VELUNOR_OK && set(m, "as_of", "2024-01-01") == VELUNOR_OK &&
               set(m, "lang", "zh") == VELUNOR_OK && set(m, "count", "501") == VELUNOR_OK &&
               set(m, "region", "440103") == VELUNOR_OK && set(m, "born", "1990-05-17") == VELUNOR_OK &&
               set(m, "sex", "male") == VELUNOR_OK && velunor_query_prepare(m) == VELUNOR_BAD_VALUE &&
               strcmp(velunor_query_message(m), "501 超过了符合条件的 500 个号码") == 0,
           "a make's failure in Chinese");
    velunor_query_free(q);
    velunor_query_free(m);
}

int main(void)
{
    velunor_query* none = NULL;
    expect(strcmp(velunor_version(), "") != 0, "a version");
    /* Kind 7 doesn't exist; the caller's pointer must be left as it was. */
    expect(velunor_query_new(&none, 7) == VELUNOR_MISUSE && none == NULL, "no such kind");
    /* China is eight hours ahead of UTC, so 16:00 on the 20th is midnight at the start of the
       21st. */
    expect(velunor_china_date(1797782400) == 20261221, "2026-12-20 16:00 UTC is the 21st in China");
    /* Index 5 stands for the bit 1 << 5 = 32. */
    expect(strcmp(velunor_reason_code(5), "check_character") == 0 && velunor_reason_bit(5) == 32, "the reasons");
    /* Freeing NULL does nothing, as with free(). */
    velunor_query_free(NULL);
    check();
    make();
    default_ages();
    compact_check();
    compact_and_format();
    regions();
    mask();
    lang();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
