/* velunor.c: the velunor extension's SQL functions (check, make, regions, mask) over the C interface of libvelunor. */
#include "postgres.h"

#include <string.h>

#include "access/htup_details.h"
#include "access/xact.h"
#include "catalog/pg_type.h"
#include "fmgr.h"
#include "funcapi.h"
#include "miscadmin.h"
#include "storage/fd.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/datetime.h"
#include "utils/guc.h"
#include "utils/json.h"
#include "utils/jsonb.h"
#include "utils/numeric.h"
#include "utils/timestamp.h"
#include "velunor.h"

PG_MODULE_MAGIC;

void _PG_init(void);

/* The key file of mask and unmask: a superuser's setting, so that the key is in no query and no log. */
static char* key_file = NULL;

void _PG_init(void)
{
    DefineCustomStringVariable("velunor.key_file",
                               "File holding the key of velunor.mask and velunor.unmask (64 hexadecimal digits).",
                               "Read by the server's user; only a superuser sets it or sees it.", &key_file, "",
                               PGC_SUSET, GUC_SUPERUSER_ONLY, NULL, NULL, NULL);
    MarkGUCPrefixReserved("velunor");
}

/*
 * A query of the library held by a memory context: freed when the context goes, on success and on error alike,
 * since the library's memory is not PostgreSQL's and an ereport would otherwise leak it.
 */
typedef struct held_query {
    velunor_query* query;
    MemoryContextCallback callback;
} held_query;

static void free_held(void* arg)
{
    held_query* held = (held_query*)arg;

    velunor_query_free(held->query);
    held->query = NULL;
}

static velunor_query* hold_query(MemoryContext context, int kind)
{
    held_query* held = MemoryContextAllocZero(context, sizeof(held_query));

    if (velunor_query_new(&held->query, kind) != VELUNOR_OK)
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
    held->callback.func = free_held;
    held->callback.arg = held;
    MemoryContextRegisterResetCallback(context, &held->callback);
    return held->query;
}

/* A failed call as an SQL error: a bad argument is of class 22 with the library's message, naming the argument. */
static void pg_attribute_noreturn() fail(const velunor_query* query, int status)
{
    const char* option = velunor_query_failed_option(query);
    const char* message = velunor_query_message(query);

    if (status == VELUNOR_NO_MEMORY)
        ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
    if (status == VELUNOR_BAD_VALUE && strcmp(option, "key") == 0)
        ereport(ERROR, (errcode(ERRCODE_CONFIG_FILE_ERROR),
                        errmsg("the key file named by velunor.key_file holds no key: %s", message)));
    if (status == VELUNOR_BAD_VALUE && option[0] != '\0')
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("invalid %s: %s", option, message)));
    if (status == VELUNOR_BAD_VALUE)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", message)));
    elog(ERROR, "velunor: the library refused a call (status %d): %s", status, message);
}

static void set_option(velunor_query* query, const char* name, const char* value, size_t size)
{
    int status = velunor_query_set(query, name, value, size);

    if (status != VELUNOR_OK)
        fail(query, status);
}

/* An argument as an option; a NULL argument leaves the option unset. */
static void set_argument(FunctionCallInfo fcinfo, int argument, velunor_query* query, const char* name)
{
    text* value;

    if (PG_NARGS() <= argument || PG_ARGISNULL(argument)) {
        set_option(query, name, NULL, 0);
        return;
    }
    value = PG_GETARG_TEXT_PP(argument);
    set_option(query, name, VARDATA_ANY(value), VARSIZE_ANY_EXHDR(value));
}

static void prepare(velunor_query* query)
{
    int status = velunor_query_prepare(query);

    if (status != VELUNOR_OK)
        fail(query, status);
}

/* Dates as the library takes them, "YYYY-MM-DD"; a year past 9999 or before 1 it refuses with its message. */
#define DATE_TEXT_SIZE 24

static void date_text(DateADT date, char* out)
{
    int year, month, day;

    if (DATE_NOT_FINITE(date))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("invalid as_of: not a finite date")));
    j2date(date + POSTGRES_EPOCH_JDATE, &year, &month, &day);
    snprintf(out, DATE_TEXT_SIZE, "%04d-%02d-%02d", year, month, day);
}

/* Today in UTC+8, as every front end reads it, at the transaction's start as CURRENT_DATE is. */
static void today_text_at(TimestampTz now, char* out)
{
    int64 seconds = now / USECS_PER_SEC + (int64)(POSTGRES_EPOCH_JDATE - UNIX_EPOCH_JDATE) * SECS_PER_DAY;
    int32 date = velunor_china_date(seconds);

    snprintf(out, DATE_TEXT_SIZE, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
}

static void today_text(char* out)
{
    today_text_at(GetCurrentTransactionStartTimestamp(), out);
}

/* The as-of date of a call: its argument when given (and not NULL), else today. */
static void as_of_text(FunctionCallInfo fcinfo, int argument, char* out)
{
    if (PG_NARGS() > argument && !PG_ARGISNULL(argument))
        date_text(PG_GETARG_DATEADT(argument), out);
    else
        today_text(out);
}

/* What a call's as-of date is made from, compared row by row without making its text: the date given, or the
   transaction's start for today. */
typedef struct as_of_key {
    bool today;
    int64 value;
} as_of_key;

static as_of_key call_as_of(FunctionCallInfo fcinfo, int argument)
{
    as_of_key key;

    key.today = PG_NARGS() <= argument || PG_ARGISNULL(argument);
    key.value = key.today ? GetCurrentTransactionStartTimestamp() : PG_GETARG_DATEADT(argument);
    return key;
}

static bool same_as_of(as_of_key a, as_of_key b)
{
    return a.today == b.today && a.value == b.value;
}

static void as_of_key_text(as_of_key key, char* out)
{
    if (key.today)
        today_text_at(key.value, out);
    else
        date_text((DateADT)key.value, out);
}

static DateADT parse_date(const char* cell, size_t size)
{
    int year, month, day, back_year, back_month, back_day;
    int julian;
    char text[16];

    if (size != 10)
        elog(ERROR, "velunor: not a date: %.*s", (int)size, cell);
    memcpy(text, cell, size);
    text[size] = '\0';
    if (sscanf(text, "%4d-%2d-%2d", &year, &month, &day) != 3 || month < 1 || month > 12 || day < 1 || day > 31)
        elog(ERROR, "velunor: not a date: %s", text);
    /* date2j takes 31 February too: the day must come back as it went in. */
    julian = date2j(year, month, day);
    j2date(julian, &back_year, &back_month, &back_day);
    if (back_year != year || back_month != month || back_day != day)
        elog(ERROR, "velunor: not a date: %s", text);
    return julian - POSTGRES_EPOCH_JDATE;
}

/* A list cell ("a;b", "" for none) as text[]. */
static Datum list_datum(const char* cell, size_t size)
{
    Datum* items;
    int count = 0;
    size_t start = 0;

    if (size == 0)
        return PointerGetDatum(construct_empty_array(TEXTOID));
    items = palloc(sizeof(Datum) * (size + 1));
    for (size_t i = 0; i <= size; i++)
        if (i == size || cell[i] == ';') {
            items[count++] = PointerGetDatum(cstring_to_text_with_len(cell + start, (int)(i - start)));
            start = i + 1;
        }
    return PointerGetDatum(construct_array_builtin(items, count, TEXTOID));
}

/* The current row's cell as a value of the column's type. */
static Datum cell_datum(const velunor_query* query, size_t field, Oid type, bool* is_null)
{
    size_t size = 0;
    const char* cell = velunor_cell(query, field, &size);

    *is_null = cell == NULL;
    if (cell == NULL)
        return (Datum)0;
    switch (type) {
    case TEXTOID:
        return PointerGetDatum(cstring_to_text_with_len(cell, (int)size));
    case BOOLOID:
        return BoolGetDatum(velunor_cell_number(query, field) != 0);
    case INT4OID:
        return Int32GetDatum((int32)velunor_cell_number(query, field));
    case DATEOID:
        return DateADTGetDatum(parse_date(cell, size));
    case TEXTARRAYOID:
        return list_datum(cell, size);
    }
    elog(ERROR, "velunor: no conversion to type %u", type);
}

/* Which of the query's fields each column of a row type holds, matched by name once. */
typedef struct row_map {
    TupleDesc desc;
    size_t* fields;
} row_map;

static row_map* map_row(MemoryContext context, TupleDesc desc, const velunor_query* query)
{
    MemoryContext old = MemoryContextSwitchTo(context);
    row_map* map = palloc(sizeof(row_map));
    size_t count = velunor_query_fields(query);

    map->desc = BlessTupleDesc(CreateTupleDescCopy(desc));
    map->fields = palloc(sizeof(size_t) * Max(desc->natts, 1));
    for (int column = 0; column < desc->natts; column++) {
        const char* name = NameStr(TupleDescAttr(desc, column)->attname);
        size_t field = 0;

        while (field < count && strcmp(velunor_query_field_name(query, field), name) != 0)
            field++;
        if (field == count)
            elog(ERROR, "velunor: the library's rows have no field \"%s\"", name);
        map->fields[column] = field;
    }
    MemoryContextSwitchTo(old);
    return map;
}

static Datum row_datum(const velunor_query* query, const row_map* map)
{
    int columns = map->desc->natts;
    Datum* values = palloc(sizeof(Datum) * Max(columns, 1));
    bool* nulls = palloc(sizeof(bool) * Max(columns, 1));

    for (int column = 0; column < columns; column++)
        values[column] =
            cell_datum(query, map->fields[column], TupleDescAttr(map->desc, column)->atttypid, &nulls[column]);
    return HeapTupleGetDatum(heap_form_tuple(map->desc, values, nulls));
}

static TupleDesc result_desc(FunctionCallInfo fcinfo)
{
    TupleDesc desc;

    if (get_call_result_type(fcinfo, NULL, &desc) != TYPEFUNC_COMPOSITE)
        ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED), errmsg("velunor: a row type is needed here")));
    return desc;
}

/*
 * Checks. A call's prepared query is kept for the statement (in fn_extra) and prepared again only when its
 * as-of date or regions rule differ from the last call's, so a column is checked at the library's speed.
 */
typedef struct check_cache {
    velunor_query* query;
    bool prepared;
    as_of_key as_of;
    char* regions; /* NULL: the default */
    row_map* map;
} check_cache;

static check_cache* check_query(FunctionCallInfo fcinfo, int as_of_argument, int regions_argument)
{
    check_cache* cache = fcinfo->flinfo->fn_extra;
    as_of_key key = call_as_of(fcinfo, as_of_argument);
    char as_of[DATE_TEXT_SIZE];
    text* regions = NULL;
    bool same;

    if (PG_NARGS() > regions_argument && !PG_ARGISNULL(regions_argument))
        regions = PG_GETARG_TEXT_PP(regions_argument);
    if (cache == NULL) {
        cache = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(check_cache));
        cache->query = hold_query(fcinfo->flinfo->fn_mcxt, VELUNOR_CHECK);
        fcinfo->flinfo->fn_extra = cache;
    } else {
        same = cache->prepared && same_as_of(cache->as_of, key);
        if (regions == NULL || cache->regions == NULL)
            same = same && regions == NULL && cache->regions == NULL;
        else
            same = same && strlen(cache->regions) == VARSIZE_ANY_EXHDR(regions) &&
                   memcmp(cache->regions, VARDATA_ANY(regions), VARSIZE_ANY_EXHDR(regions)) == 0;
        if (same)
            return cache;
    }
    /* Marked unprepared first: a refused option leaves no half-set query behind for the next call. */
    cache->prepared = false;
    if (cache->regions != NULL)
        pfree(cache->regions);
    cache->regions = NULL;
    as_of_key_text(key, as_of);
    set_option(cache->query, "as_of", as_of, strlen(as_of));
    set_argument(fcinfo, regions_argument, cache->query, "regions");
    prepare(cache->query);
    cache->as_of = key;
    cache->prepared = true;
    if (regions != NULL)
        cache->regions = MemoryContextStrdup(fcinfo->flinfo->fn_mcxt, text_to_cstring(regions));
    return cache;
}

PG_FUNCTION_INFO_V1(velunor_is_valid);
Datum velunor_is_valid(PG_FUNCTION_ARGS)
{
    text* number = PG_GETARG_TEXT_PP(0);
    check_cache* cache = check_query(fcinfo, 1, 2);

    PG_RETURN_BOOL(velunor_check_reasons(cache->query, VARDATA_ANY(number), VARSIZE_ANY_EXHDR(number)) == 0);
}

static check_cache* check_number(FunctionCallInfo fcinfo)
{
    text* number = PG_GETARG_TEXT_PP(0);
    check_cache* cache = check_query(fcinfo, 1, 2);
    int status = velunor_check_row(cache->query, VARDATA_ANY(number), VARSIZE_ANY_EXHDR(number));

    if (status != VELUNOR_OK)
        fail(cache->query, status);
    return cache;
}

PG_FUNCTION_INFO_V1(velunor_check);
Datum velunor_check(PG_FUNCTION_ARGS)
{
    check_cache* cache = check_number(fcinfo);

    if (cache->map == NULL)
        cache->map = map_row(fcinfo->flinfo->fn_mcxt, result_desc(fcinfo), cache->query);
    PG_RETURN_DATUM(row_datum(cache->query, cache->map));
}

static void append_json_text(StringInfo out, const char* cell, size_t size)
{
    char* copy = pnstrdup(cell, size);

    escape_json(out, copy);
    pfree(copy);
}

/* The check row as velunor-cli's JSON lines give it: the table's fields, lists as arrays, numbers as numbers. */
PG_FUNCTION_INFO_V1(velunor_check_jsonb);
Datum velunor_check_jsonb(PG_FUNCTION_ARGS)
{
    check_cache* cache = check_number(fcinfo);
    velunor_query* query = cache->query;
    size_t fields = velunor_query_table_fields(query);
    StringInfoData out;

    initStringInfo(&out);
    appendStringInfoChar(&out, '{');
    for (size_t field = 0; field < fields; field++) {
        size_t size = 0;
        const char* cell = velunor_cell(query, field, &size);

        if (field > 0)
            appendStringInfoChar(&out, ',');
        escape_json(&out, velunor_query_field_name(query, field));
        appendStringInfoChar(&out, ':');
        if (cell == NULL)
            appendStringInfoString(&out, "null");
        else if (velunor_query_field_type(query, field) == VELUNOR_INTEGER ||
                 velunor_query_field_type(query, field) == VELUNOR_BOOLEAN)
            appendBinaryStringInfo(&out, cell, (int)size);
        else if (velunor_query_field_type(query, field) == VELUNOR_LIST) {
            size_t start = 0;

            appendStringInfoChar(&out, '[');
            for (size_t i = 0; size > 0 && i <= size; i++)
                if (i == size || cell[i] == ';') {
                    if (start > 0)
                        appendStringInfoChar(&out, ',');
                    append_json_text(&out, cell + start, i - start);
                    start = i + 1;
                }
            appendStringInfoChar(&out, ']');
        } else
            append_json_text(&out, cell, size);
    }
    appendStringInfoChar(&out, '}');
    PG_RETURN_DATUM(DirectFunctionCall1(jsonb_in, CStringGetDatum(out.data)));
}

/*
 * Makes and listings: sets of rows read by index from a query held by the set's own memory, which goes when
 * the set is done, abandoned (a LIMIT) or ended by an error.
 */
typedef struct set_state {
    velunor_query* query;
    row_map* map;
} set_state;

/* make's arguments in their SQL order, after count and seed; as_of is a date, the others text. */
static const char* const make_options[] = {"region",  "born",  "age",   "sex",        "kind",
                                           "invalid", "codes", "as_of", "nationality"};
#define MAKE_AS_OF 9

static velunor_query* make_query(FunctionCallInfo fcinfo, MemoryContext context)
{
    velunor_query* query;
    char text[DATE_TEXT_SIZE];
    char* seed;

    if (PG_ARGISNULL(0) || PG_ARGISNULL(1))
        ereport(ERROR, (errcode(ERRCODE_NULL_VALUE_NOT_ALLOWED), errmsg("velunor.make needs a count and a seed"),
                        errhint("The same seed and arguments give the same numbers; any whole number from 0 to "
                                "18446744073709551615 is a seed.")));
    seed = DatumGetCString(DirectFunctionCall1(numeric_out, PG_GETARG_DATUM(1)));
    query = hold_query(context, VELUNOR_MAKE);
    snprintf(text, sizeof text, INT64_FORMAT, PG_GETARG_INT64(0));
    set_option(query, "count", text, strlen(text));
    set_option(query, "seed", seed, strlen(seed));
    for (int argument = 2; argument < PG_NARGS(); argument++)
        if (argument != MAKE_AS_OF)
            set_argument(fcinfo, argument, query, make_options[argument - 2]);
    as_of_text(fcinfo, MAKE_AS_OF, text);
    set_option(query, "as_of", text, strlen(text));
    prepare(query);
    return query;
}

static velunor_query* regions_query(FunctionCallInfo fcinfo, MemoryContext context)
{
    velunor_query* query = hold_query(context, VELUNOR_REGIONS);
    char as_of[DATE_TEXT_SIZE];

    set_argument(fcinfo, 0, query, "query");
    as_of_text(fcinfo, 1, as_of);
    set_option(query, "as_of", as_of, strlen(as_of));
    set_argument(fcinfo, 2, query, "codes");
    prepare(query);
    return query;
}

static FuncCallContext* start_set(FunctionCallInfo fcinfo, velunor_query* (*make)(FunctionCallInfo, MemoryContext),
                                  bool rows)
{
    FuncCallContext* set;

    if (SRF_IS_FIRSTCALL()) {
        MemoryContext old;
        set_state* state;

        set = SRF_FIRSTCALL_INIT();
        old = MemoryContextSwitchTo(set->multi_call_memory_ctx);
        state = palloc0(sizeof(set_state));
        state->query = make(fcinfo, set->multi_call_memory_ctx);
        if (rows)
            state->map = map_row(set->multi_call_memory_ctx, result_desc(fcinfo), state->query);
        set->max_calls = velunor_query_count(state->query);
        set->user_fctx = state;
        MemoryContextSwitchTo(old);
    }
    return SRF_PERCALL_SETUP();
}

/* A call of a function that returns the rows of the query `make` makes: its next row, or the set's end. */
static Datum row_set(FunctionCallInfo fcinfo, velunor_query* (*make)(FunctionCallInfo, MemoryContext))
{
    FuncCallContext* set = start_set(fcinfo, make, true);

    if (set->call_cntr < set->max_calls) {
        set_state* state = set->user_fctx;
        int status = velunor_query_row(state->query, set->call_cntr);
        Datum row;

        if (status != VELUNOR_OK)
            fail(state->query, status);
        /* Read before SRF_RETURN_NEXT, which counts the call first. */
        row = row_datum(state->query, state->map);
        SRF_RETURN_NEXT(set, row);
    }
    SRF_RETURN_DONE(set);
}

PG_FUNCTION_INFO_V1(velunor_make);
Datum velunor_make(PG_FUNCTION_ARGS)
{
    FuncCallContext* set = start_set(fcinfo, make_query, false);

    if (set->call_cntr < set->max_calls) {
        set_state* state = set->user_fctx;
        char number[19];
        size_t size = velunor_make_number(state->query, set->call_cntr, number);

        if (size == 0)
            elog(ERROR, "velunor: no number at %llu", (unsigned long long)set->call_cntr);
        SRF_RETURN_NEXT(set, PointerGetDatum(cstring_to_text_with_len(number, (int)size)));
    }
    SRF_RETURN_DONE(set);
}

PG_FUNCTION_INFO_V1(velunor_make_rows);
Datum velunor_make_rows(PG_FUNCTION_ARGS)
{
    return row_set(fcinfo, make_query);
}

PG_FUNCTION_INFO_V1(velunor_regions);
Datum velunor_regions(PG_FUNCTION_ARGS)
{
    return row_set(fcinfo, regions_query);
}

/*
 * Masking. The key is read from the file of velunor.key_file once a statement (the query and its key kept in
 * fn_extra, wiped when the statement's memory goes), never taken as an argument, so it shows in no query text,
 * no pg_stat_activity and no log line.
 */
typedef struct mask_cache {
    velunor_query* query;
    as_of_key as_of;
    char* options[3]; /* keep, tweak, edition as last prepared; NULL: unset */
    bool prepared;
} mask_cache;

static const char* const mask_options[] = {"keep", "tweak", "edition"};

static void load_key(velunor_query* query)
{
    char key[160];
    size_t size;
    FILE* file;

    if (key_file == NULL || key_file[0] == '\0')
        ereport(ERROR, (errcode(ERRCODE_OBJECT_NOT_IN_PREREQUISITE_STATE),
                        errmsg("velunor.mask and velunor.unmask need a key, and none is configured"),
                        errhint("A superuser names a key file in velunor.key_file (in postgresql.conf or by ALTER "
                                "SYSTEM) and reloads the configuration.")));
    file = AllocateFile(key_file, "r");
    if (file == NULL)
        ereport(ERROR,
                (errcode_for_file_access(), errmsg("could not open the key file named by velunor.key_file: %m")));
    size = fread(key, 1, sizeof key, file);
    if (ferror(file)) {
        FreeFile(file);
        ereport(ERROR,
                (errcode_for_file_access(), errmsg("could not read the key file named by velunor.key_file: %m")));
    }
    FreeFile(file);
    set_option(query, "key", key, size);
    explicit_bzero(key, sizeof key);
}

static bool same_option(const char* kept, FunctionCallInfo fcinfo, int argument)
{
    text* value;

    if (PG_NARGS() <= argument || PG_ARGISNULL(argument))
        return kept == NULL;
    value = PG_GETARG_TEXT_PP(argument);
    return kept != NULL && strlen(kept) == VARSIZE_ANY_EXHDR(value) &&
           memcmp(kept, VARDATA_ANY(value), VARSIZE_ANY_EXHDR(value)) == 0;
}

static velunor_query* mask_query(FunctionCallInfo fcinfo)
{
    mask_cache* cache = fcinfo->flinfo->fn_extra;
    as_of_key key = call_as_of(fcinfo, PG_NARGS());
    char as_of[DATE_TEXT_SIZE];
    bool same;

    if (cache == NULL) {
        cache = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(mask_cache));
        cache->query = hold_query(fcinfo->flinfo->fn_mcxt, VELUNOR_MASK);
        load_key(cache->query);
        fcinfo->flinfo->fn_extra = cache;
    }
    same = cache->prepared && same_as_of(cache->as_of, key);
    for (int option = 0; option < 3; option++)
        same = same && same_option(cache->options[option], fcinfo, option + 1);
    if (same)
        return cache->query;
    cache->prepared = false;
    as_of_key_text(key, as_of);
    set_option(cache->query, "as_of", as_of, strlen(as_of));
    for (int option = 0; option < 3; option++) {
        if (cache->options[option] != NULL)
            pfree(cache->options[option]);
        cache->options[option] = NULL;
        set_argument(fcinfo, option + 1, cache->query, mask_options[option]);
    }
    prepare(cache->query);
    for (int option = 0; option < 3; option++)
        if (PG_NARGS() > option + 1 && !PG_ARGISNULL(option + 1))
            cache->options[option] =
                MemoryContextStrdup(fcinfo->flinfo->fn_mcxt, text_to_cstring(PG_GETARG_TEXT_PP(option + 1)));
    cache->as_of = key;
    cache->prepared = true;
    return cache->query;
}

static Datum mask_text(FunctionCallInfo fcinfo, int direction)
{
    velunor_query* query;
    text* in;
    text* out;
    size_t size;
    int outcome = VELUNOR_MASK_FAILED;

    if (PG_ARGISNULL(0))
        PG_RETURN_NULL();
    query = mask_query(fcinfo);
    in = PG_GETARG_TEXT_PP(0);
    size = VARSIZE_ANY_EXHDR(in);
    out = palloc(VARHDRSZ + size);
    SET_VARSIZE(out, VARHDRSZ + size);
    velunor_mask(query, VARDATA_ANY(in), size, VARDATA(out), size, direction, &outcome);
    if (outcome == VELUNOR_MASK_FAILED)
        elog(ERROR, "velunor: the mask was refused: %s", velunor_query_message(query));
    PG_RETURN_TEXT_P(out);
}

PG_FUNCTION_INFO_V1(velunor_mask_text);
Datum velunor_mask_text(PG_FUNCTION_ARGS)
{
    return mask_text(fcinfo, VELUNOR_TO_PSEUDONYM);
}

PG_FUNCTION_INFO_V1(velunor_unmask_text);
Datum velunor_unmask_text(PG_FUNCTION_ARGS)
{
    return mask_text(fcinfo, VELUNOR_TO_ORIGINAL);
}
