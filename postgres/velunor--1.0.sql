-- velunor--1.0.sql: the velunor extension's first version: its row types and SQL functions in the schema velunor.
\echo Use "CREATE EXTENSION velunor" to load this file. \quit

-- A check's row: velunor-cli's check fields, lists as text[], then the messages.
CREATE TYPE @extschema@.check_row AS (
  input text, number text, valid boolean, kind text, reasons text[], notes text[], code text, province text,
  prefecture text, county text, abolished integer, successors text[], birth_date date, age integer, sex text,
  sequence text, check_character text, nationality text, nationality_alpha_3 text, nationality_zh text,
  nationality_en text, address text, kind_zh text, messages text[]);

-- A made number's parts, as velunor-cli's make rows give them: birth_date as text, since a near miss's may be no
-- calendar date (1990-02-30).
CREATE TYPE @extschema@.made_row AS (
  number text, code text, province text, prefecture text, county text, birth_date text, sex text, sequence text,
  kind text, nationality text, nationality_alpha_3 text, nationality_zh text, nationality_en text, fault text);

-- A division with its years of use (velunor-cli's field names: "from" is quoted in SQL).
CREATE TYPE @extschema@.region_row AS (
  code text, province text, prefecture text, name text, level text, "from" integer, "until" integer,
  successors text[]);

-- Without an as-of date the functions read today in UTC+8, so they are STABLE; given one, IMMUTABLE (for an
-- index or a generated column). The division table is this version's: see the README on newer tables.
CREATE FUNCTION @extschema@.is_valid(id_no text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'velunor_is_valid' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION @extschema@.is_valid(id_no text, as_of date) RETURNS boolean
  AS 'MODULE_PATHNAME', 'velunor_is_valid' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

CREATE FUNCTION @extschema@.check(id_no text) RETURNS @extschema@.check_row
  AS 'MODULE_PATHNAME', 'velunor_check' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION @extschema@.check(id_no text, as_of date, regions text DEFAULT 'strict')
  RETURNS @extschema@.check_row
  AS 'MODULE_PATHNAME', 'velunor_check' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION @extschema@.check_jsonb(id_no text) RETURNS jsonb
  AS 'MODULE_PATHNAME', 'velunor_check_jsonb' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION @extschema@.check_jsonb(id_no text, as_of date, regions text DEFAULT 'strict') RETURNS jsonb
  AS 'MODULE_PATHNAME', 'velunor_check_jsonb' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- A NULL option is left unset (velunor-cli's default); count and seed are needed. STABLE: without as_of it
-- reads today.
CREATE FUNCTION @extschema@.make(count bigint, seed numeric, region text DEFAULT NULL, born text DEFAULT NULL,
                                 age text DEFAULT NULL, sex text DEFAULT NULL, kind text DEFAULT NULL,
                                 invalid text DEFAULT NULL, codes text DEFAULT NULL, as_of date DEFAULT NULL,
                                 nationality text DEFAULT NULL)
  RETURNS SETOF text
  AS 'MODULE_PATHNAME', 'velunor_make' LANGUAGE C STABLE PARALLEL SAFE ROWS 1000;
CREATE FUNCTION @extschema@.make_rows(count bigint, seed numeric, region text DEFAULT NULL,
                                      born text DEFAULT NULL, age text DEFAULT NULL, sex text DEFAULT NULL,
                                      kind text DEFAULT NULL, invalid text DEFAULT NULL, codes text DEFAULT NULL,
                                      as_of date DEFAULT NULL, nationality text DEFAULT NULL)
  RETURNS SETOF @extschema@.made_row
  AS 'MODULE_PATHNAME', 'velunor_make_rows' LANGUAGE C STABLE PARALLEL SAFE ROWS 1000;

CREATE FUNCTION @extschema@.regions(query text) RETURNS SETOF @extschema@.region_row
  AS 'MODULE_PATHNAME', 'velunor_regions' LANGUAGE C STABLE STRICT PARALLEL SAFE ROWS 100;
CREATE FUNCTION @extschema@.regions(query text, as_of date) RETURNS SETOF @extschema@.region_row
  AS 'MODULE_PATHNAME', 'velunor_regions' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 100;
CREATE FUNCTION @extschema@.regions(query text, as_of date, codes text) RETURNS SETOF @extschema@.region_row
  AS 'MODULE_PATHNAME', 'velunor_regions' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 100;

-- The key's pseudonyms: STABLE (the key file and today may change between statements, never within one),
-- a NULL text gives NULL and a NULL option is left unset. Not PUBLIC's: a role is granted them (README).
CREATE FUNCTION @extschema@.mask(id_no text, keep text DEFAULT NULL, tweak text DEFAULT NULL,
                                 edition text DEFAULT NULL) RETURNS text
  AS 'MODULE_PATHNAME', 'velunor_mask_text' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION @extschema@.unmask(id_no text, keep text DEFAULT NULL, tweak text DEFAULT NULL,
                                   edition text DEFAULT NULL) RETURNS text
  AS 'MODULE_PATHNAME', 'velunor_unmask_text' LANGUAGE C STABLE PARALLEL SAFE;
REVOKE EXECUTE ON FUNCTION @extschema@.mask(text, text, text, text) FROM PUBLIC;
REVOKE EXECUTE ON FUNCTION @extschema@.unmask(text, text, text, text) FROM PUBLIC;
