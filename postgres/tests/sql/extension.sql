-- extension.sql: CREATE and DROP EXTENSION, the version scheme, each function's labels, the key's setting.
BEGIN;
CREATE EXTENSION pgtap;
SELECT plan(16);

SELECT lives_ok('CREATE EXTENSION velunor', 'CREATE EXTENSION velunor');
SELECT is(extversion, '1.0', 'the version installed is 1.0') FROM pg_extension WHERE extname = 'velunor';
-- The scheme an upgrade script joins: versions named in the control file, scripts named velunor--FROM--TO.sql.
SELECT results_eq($$SELECT version FROM pg_available_extension_versions WHERE name = 'velunor'$$,
                  ARRAY['1.0'], 'the one version is 1.0, from velunor--1.0.sql');
SELECT results_eq($$SELECT default_version FROM pg_available_extensions WHERE name = 'velunor'$$,
                  ARRAY['1.0'], 'the control file names 1.0 as the default');
SELECT lives_ok('ALTER EXTENSION velunor UPDATE', 'ALTER EXTENSION velunor UPDATE at the newest version');

-- Each function's volatility, strictness and parallel label: today read (no as_of) is STABLE, every input given
-- is IMMUTABLE, mask and unmask never are, and all are PARALLEL SAFE.
SELECT results_eq(
  $$SELECT p.oid::regprocedure::text, p.provolatile::text, p.proisstrict, p.proparallel::text
      FROM pg_proc p JOIN pg_depend d ON d.classid = 'pg_proc'::regclass AND d.objid = p.oid
      JOIN pg_extension e ON d.refobjid = e.oid AND e.extname = 'velunor' ORDER BY 1$$,
  $$VALUES
    ('velunor."check"(text)', 's', true, 's'),
    ('velunor."check"(text,date,text)', 'i', true, 's'),
    ('velunor.check_jsonb(text)', 's', true, 's'),
    ('velunor.check_jsonb(text,date,text)', 'i', true, 's'),
    ('velunor.is_valid(text)', 's', true, 's'),
    ('velunor.is_valid(text,date)', 'i', true, 's'),
    ('velunor.make(bigint,numeric,text,text,text,text,text,text,text,date,text)', 's', false, 's'),
    ('velunor.make_rows(bigint,numeric,text,text,text,text,text,text,text,date,text)', 's', false, 's'),
    ('velunor.mask(text,text,text,text)', 's', false, 's'),
    ('velunor.regions(text)', 's', true, 's'),
    ('velunor.regions(text,date)', 'i', true, 's'),
    ('velunor.regions(text,date,text)', 'i', true, 's'),
    ('velunor.unmask(text,text,text,text)', 's', false, 's')$$,
  'volatility, strictness and parallel labels');

-- IMMUTABLE forms serve an index and a generated column; the STABLE form is refused there.
CREATE TABLE users (id_no text, valid boolean GENERATED ALWAYS AS (velunor.is_valid(id_no, '2024-06-01')) STORED);
SELECT lives_ok($$CREATE INDEX ON users ((velunor.is_valid(id_no, '2024-06-01')))$$, 'an index over is_valid with as_of');
SELECT throws_ok($$CREATE INDEX ON users ((velunor.is_valid(id_no)))$$, '42P17', NULL,
                 'no index over is_valid of today');

-- mask and unmask are not PUBLIC's; the rest is.
SELECT ok(NOT has_function_privilege('public', 'velunor.mask(text,text,text,text)', 'EXECUTE')
          AND NOT has_function_privilege('public', 'velunor.unmask(text,text,text,text)', 'EXECUTE'),
          'PUBLIC may not run mask or unmask');
SELECT ok(has_function_privilege('public', 'velunor.is_valid(text)', 'EXECUTE'), 'PUBLIC may run is_valid');

-- The key's setting is a superuser's: another role can neither set it nor read it, nor make a placeholder of
-- the reserved prefix.
CREATE ROLE velunor_reader;
SET LOCAL ROLE velunor_reader;
SELECT throws_ok($$SET velunor.key_file = '/tmp/mine'$$, '42501', NULL, 'a role cannot set velunor.key_file');
SELECT throws_ok($$SHOW velunor.key_file$$, '42501', NULL, 'a role cannot read velunor.key_file');
SELECT throws_ok($$SELECT current_setting('velunor.key_file')$$, '42501', NULL,
                 'nor through current_setting');
SELECT throws_like($$SET velunor.key_fil = '/tmp/mine'$$, '%invalid configuration parameter name%',
                   'no placeholder of the velunor prefix');
RESET ROLE;

-- DROP removes every function and type; the schema stays (CREATE EXTENSION made it, it may hold users' tables).
DROP TABLE users;
SELECT lives_ok('DROP EXTENSION velunor', 'DROP EXTENSION velunor');
SELECT is((SELECT count(*)::int FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname = 'velunor') + (SELECT count(*)::int FROM pg_type t JOIN pg_namespace n
            ON n.oid = t.typnamespace WHERE n.nspname = 'velunor'), 0,
          'no function or type of velunor is left');
SELECT * FROM finish();
ROLLBACK;
