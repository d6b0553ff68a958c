/* velunor.h: the C interface of the identity-number library: check, make, mask and list divisions, rows as cells. */
#ifndef VELUNOR_H
#define VELUNOR_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(VELUNOR_STATIC)
#if defined(VELUNOR_BUILDING)
#define VELUNOR_API __declspec(dllexport)
#else
#define VELUNOR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VELUNOR_API __attribute__((visibility("default")))
#else
#define VELUNOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * How it is used. A query is made for one kind of work (a check, a make, a mask, a listing of divisions), given
 * its options as UTF-8 text by name (the same words from every calling language: "as_of" "2024-01-01", "regions" "known";
 * every kind takes "lang", "en" or "zh-CN" (zh_CN, zh), the language of its messages and of a check's `messages`),
 * prepared, and then asked for rows: a check's of a number it is given, a make's and a listing's by index.
 * The current row's cells are read by field index; velunor_query_field_name and velunor_query_field_type
 * describe the fields. Every function that can fail returns a velunor_status; velunor_query_message says
 * why, and nothing is thrown or aborted across this interface. There is no global state and no clock: the
 * caller gives the as-of date. A query is used by one thread at a time, except velunor_check_reasons and
 * velunor_check_lines, which only read a prepared query and may run on many threads at once.
 */

typedef enum velunor_status {
    VELUNOR_OK = 0,
    VELUNOR_BAD_VALUE = 1,      /* an option's value is not one it takes, or a make call that cannot be made */
    VELUNOR_UNKNOWN_OPTION = 2, /* no option of that name for this kind of query */
    VELUNOR_NOT_PREPARED = 3,   /* a row asked of a query not (successfully) prepared */
    VELUNOR_OUT_OF_RANGE = 4,   /* an index past the last row or field */
    VELUNOR_NO_MEMORY = 5,
    VELUNOR_MISUSE = 6 /* a null pointer, or a query of another kind */
} velunor_status;

typedef enum velunor_kind {
    VELUNOR_CHECK = 0,   /* options: as_of (required), regions (strict, known, off), compact (true, false: each
                           number checked as velunor_compact makes it, the row's input as given) */
    VELUNOR_MAKE = 1,    /* options: as_of (required), count, all (true, false), kind, region, nationality, born,
                           age, sex, codes, invalid, seed (none: a fresh one, or for `all` the index order) */
    VELUNOR_REGIONS = 2, /* options: query, as_of (the divisions in use in its year), codes (2009) */
    VELUNOR_MASK = 3     /* options: as_of (required), key (a key file's content: 64 hexadecimal digits and at
                            most a line break; needed by velunor_mask, not by the rows), tweak, keep (a list:
                            "province,year,sex", "none"; unset: each kind's default), edition (unset: the newest),
                            small_domain (true, false: allow classes under 1,000,000 numbers); its rows are the
                            kinds' classes: kind, keep, smallest, largest, smallest_class */
} velunor_kind;

/* What velunor_mask did with one input; VELUNOR_MASK_FAILED on misuse. */
typedef enum velunor_mask_outcome {
    VELUNOR_MASKED = 0,    /* a valid number as of as_of; its pseudonym is valid too */
    VELUNOR_NEAR_MISS = 1, /* digits in a text that is no valid number: the digits masked, the fault kept */
    VELUNOR_PASSED = 2,    /* no digit: written as it came */
    VELUNOR_MASK_FAILED = -1
} velunor_mask_outcome;

typedef enum velunor_mask_direction { VELUNOR_TO_PSEUDONYM = 0, VELUNOR_TO_ORIGINAL = 1 } velunor_mask_direction;

typedef enum velunor_cell_type {
    VELUNOR_TEXT = 0,    /* any UTF-8 text */
    VELUNOR_PLAIN = 1,   /* the library's own text: no quote, comma, backslash or control character */
    VELUNOR_INTEGER = 2, /* decimal digits; velunor_cell_number gives the value */
    VELUNOR_BOOLEAN = 3, /* "true" or "false"; velunor_cell_number gives 1 or 0 */
    VELUNOR_LIST = 4     /* texts separated by ';', none for the empty text */
} velunor_cell_type;

typedef struct velunor_query velunor_query;

/* The library's version, "MAJOR.MINOR.PATCH". */
VELUNOR_API const char* velunor_version(void);

/* A new query of the kind, or VELUNOR_NO_MEMORY; free it with velunor_query_free (which takes NULL too). */
VELUNOR_API int velunor_query_new(velunor_query** query, int kind);
VELUNOR_API void velunor_query_free(velunor_query* query);

/* Sets an option to a UTF-8 value of `size` bytes (a NULL value unsets it); values are read by prepare. */
VELUNOR_API int velunor_query_set(velunor_query* query, const char* name, const char* value, size_t size);
/* Reads the options (a make's: plans its numbers); again after options change. */
VELUNOR_API int velunor_query_prepare(velunor_query* query);
/* Why the last call that failed did (empty when none has), and the option it is about ("" when none): the
   message names no option, so that each language can name it its own way. */
VELUNOR_API const char* velunor_query_message(const velunor_query* query);
VELUNOR_API const char* velunor_query_failed_option(const velunor_query* query);

/* The fields of the query's rows: all of them, and those of a table's row, which may end before the last
   (a check's `messages`; a make's kinds and fault, when no kind or fault was asked for). After prepare. */
VELUNOR_API size_t velunor_query_fields(const velunor_query* query);
VELUNOR_API size_t velunor_query_table_fields(const velunor_query* query);
VELUNOR_API const char* velunor_query_field_name(const velunor_query* query, size_t field);
VELUNOR_API int velunor_query_field_type(const velunor_query* query, size_t field);

/* A check's verdict of one number: 0 for valid, else its reasons' bits (velunor_reason_bit). */
VELUNOR_API unsigned velunor_check_reasons(const velunor_query* query, const char* number, size_t size);
/* The verdicts of the lines of a text (split at '\n'; with `crlf` a '\r' before it dropped; the last line
   counted even when empty), written to `out` up to `capacity` of them; the number of lines, 0 on misuse. */
VELUNOR_API size_t velunor_check_lines(const velunor_query* query, const char* text, size_t size, uint16_t* out,
                                       size_t capacity, int crlf);
/* One number checked, as the current row. The row reads the number where it is: its bytes stay as they are
   while the row is read. */
VELUNOR_API int velunor_check_row(velunor_query* query, const char* number, size_t size);

/* A make's or a listing's rows: how many, and the one at `index` as the current row. */
VELUNOR_API uint64_t velunor_query_count(const velunor_query* query);
VELUNOR_API int velunor_query_row(velunor_query* query, uint64_t index);
/* A make's number at `index` alone, into `out` (room for 19 characters, no NUL): its length (17 to 19, 18
   unless it is a near miss of the wrong length), 0 on misuse or past the last. */
VELUNOR_API size_t velunor_make_number(const velunor_query* query, uint64_t index, char* out);
/* A make's numbers from `first` on, each ended by '\n', into `out` while `room` holds the next (19 bytes a
   number, 20 for a near miss's): the bytes written. */
VELUNOR_API size_t velunor_make_lines(const velunor_query* query, uint64_t first, char* out, size_t room);

/* A prepared mask query's pseudonym of one text (VELUNOR_TO_PSEUDONYM) or the original of a pseudonym
   (VELUNOR_TO_ORIGINAL), into `out`, written when `room` holds `size` bytes (a result is always of its input's
   size; no NUL): returns `size`, and the outcome into `outcome` when it is not NULL (VELUNOR_MASK_FAILED, with
   nothing written, when `room` is short); on misuse (no key, not prepared, NULL text of some size) 0 and
   VELUNOR_MASK_FAILED. The outcome is the original's: VELUNOR_MASKED when check accepts it as of as_of.
   velunor_mask_lines does the same for each line of a text split at '\n' (a '\r' before
   it kept in place), into `out` of `room` >= `size`, adding the outcomes to counts[0..2] (masked, near misses,
   passed) when `counts` is not NULL; returns `size`, 0 on misuse. Both only read the query, and may run on many
   threads at once. The key's bytes are in no message and are wiped when the query is freed or its key reset. */
VELUNOR_API size_t velunor_mask(const velunor_query* query, const char* in, size_t size, char* out, size_t room,
                                int direction, int* outcome);
VELUNOR_API size_t velunor_mask_lines(const velunor_query* query, const char* text, size_t size, char* out, size_t room,
                                      int direction, uint64_t* counts);

/* A cell of the current row: its text and size (not NUL-terminated), NULL when absent; valid until the next
   row. velunor_cell_number: an integer's value, a boolean's 1 or 0, else 0. */
VELUNOR_API const char* velunor_cell(const velunor_query* query, size_t field, size_t* size);
VELUNOR_API int64_t velunor_cell_number(const velunor_query* query, size_t field);

/* The reasons a number is not valid, in their order: how many, each one's code ("check_character") and bit. */
VELUNOR_API size_t velunor_reason_count(void);
VELUNOR_API const char* velunor_reason_code(size_t index);
VELUNOR_API unsigned velunor_reason_bit(size_t index);

/* A number as people type and paste it made plain, and a number laid out for reading: from the UTF-8 `text` of
   `size` bytes into `out`, which has room for `capacity` bytes and is NUL-terminated when that is more than 0
   (`out` may be NULL when it is 0). They return the size of the whole result without its NUL, as snprintf does:
   a return of `capacity` or more means that the result was cut; 0 on misuse (NULL `text` of some size, NULL
   `out` with room). velunor_compact drops spaces (U+0020, U+3000) and hyphens (U+002D, U+2010 to U+2015, U+2212,
   U+FF0D) and reads full-width digits and X (U+FF10 to U+FF19, U+FF38, U+FF58) as ASCII; velunor_format gives an
   18-character text in groups of 6, 8 and 4 characters ("110105 19491231 002X"), a 15-character one in groups of
   6, 6 and 3, and any other as it is. Neither reads a query; both may run on many threads at once. */
VELUNOR_API size_t velunor_compact(const char* text, size_t size, char* out, size_t capacity);
VELUNOR_API size_t velunor_format(const char* text, size_t size, char* out, size_t capacity);

/* The date in China Standard Time (UTC+8) at an instant in seconds since 1970-01-01 UTC, as YYYYMMDD: for
   a language whose clock gives such instants. */
VELUNOR_API int32_t velunor_china_date(int64_t unix_seconds);

#ifdef __cplusplus
}
#endif

#endif
