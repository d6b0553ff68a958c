-- values.sql: what each function answers for known numbers, dates and options, and NULLs where SQL users expect.
BEGIN;
CREATE EXTENSION pgtap;
CREATE EXTENSION velunor;
SET LOCAL DateStyle = ISO;
SELECT plan(21);

-- is_valid: the check character, the date, the region under the as-of date's divisions, the future.
SELECT results_eq(
  $$SELECT n, velunor.is_valid(n, d) FROM (VALUES
      ('11010519491231002X', date '2024-06-01'), ('110105194912310021', '2024-06-01'),
      ('110105194902310026', '2024-06-01'), ('11010519491231002x', '2024-06-01'),
      ('110105491231002', '2024-06-01'), ('11010520300101001X', '2024-06-01'),
      ('11010519491231002X', '1949-12-30'), ('810000199001010019', '2024-06-01'),
      ('', '2024-06-01'), ('11010519491231002X ', '2024-06-01')) v(n, d)$$,
  $$VALUES ('11010519491231002X', true), ('110105194912310021', false), ('110105194902310026', false),
           ('11010519491231002x', true), ('110105491231002', true), ('11010520300101001X', false),
           ('11010519491231002X', false), ('810000199001010019', true), ('', false), ('11010519491231002X ', false)$$,
  'is_valid by check character, date, future, case, 15 digits, permit, empty and a trailing space');
SELECT is(velunor.is_valid('11010519491231002X'), true, 'is_valid of today');
SELECT is(velunor.is_valid(NULL), NULL, 'is_valid(NULL) is NULL');
SELECT is(velunor.is_valid('11010519491231002X', NULL), NULL, 'is_valid with a NULL as_of is NULL');

-- check: the row, the same number under each regions rule, the messages.
SELECT results_eq(
  $$SELECT valid, kind, reasons, code, province, county, birth_date, age, sex, sequence, check_character, address,
           kind_zh, messages FROM velunor.check('110105194912310021', '2024-06-01')$$,
  $$VALUES (false, 'resident', ARRAY['check_character'], '110105', '北京市', '朝阳区', date '1949-12-31', 74, 'female',
            '002', 'X', '北京市朝阳区', '居民身份证', ARRAY['wrong check character: 1, the right one is X'])$$,
  'check gives the row and the reason''s message');
SELECT results_eq(
  $$SELECT r, (velunor.check('440101199001010011', '2024-06-01', r)).reasons FROM unnest(ARRAY['strict', 'known', 'off']) r$$,
  $$VALUES ('strict', ARRAY['region']), ('known', '{}'::text[]), ('off', '{}')$$,
  'a prefecture''s own code where counties stand under it: only strict refuses it');
SELECT results_eq(
  $$SELECT r, (velunor.check('119900199001010010', '2024-06-01', r)).reasons FROM unnest(ARRAY['strict', 'known', 'off']) r$$,
  $$VALUES ('strict', ARRAY['region']), ('known', ARRAY['region']), ('off', '{}'::text[])$$,
  'a code of no division under each rule');
SELECT is((velunor.check('123')).reasons, ARRAY['length'], 'check of today, a wrong length');
SELECT is((velunor.check('12345', '2024-06-01')).number, NULL, 'no number for a wrong length');
SELECT is(velunor.check(NULL, '2024-06-01'), NULL, 'check(NULL) is NULL');
SELECT is(velunor.check_jsonb('11010519491231002X', '2024-06-01') ->> 'county', '朝阳区', 'check_jsonb names the county');
SELECT is(velunor.check_jsonb('11010519491231002X', '2024-06-01') -> 'reasons', '[]'::jsonb, 'lists as arrays');
SELECT is(velunor.check_jsonb('11010519491231002X', '2024-06-01') -> 'age', '74'::jsonb, 'numbers as numbers');

-- make: as many distinct valid numbers as asked for, of the region, birth years and sex asked for.
SELECT results_eq(
  $$SELECT count(*)::int, count(DISTINCT n)::int, bool_and(velunor.is_valid(n, '2024-06-01')),
           bool_and(n LIKE '4401%'), bool_and(substr(n, 7, 4) BETWEEN '1990' AND '1999'),
           bool_and(substr(n, 17, 1)::int % 2 = 0)
      FROM velunor.make(2000, 1, region => '4401', born => '1990..1999', sex => 'female', as_of => '2024-06-01') n$$,
  $$VALUES (2000, 2000, true, true, true, true)$$, 'make: distinct valid numbers as constrained');
SELECT results_eq(
  $$SELECT count(*)::int, bool_or(velunor.is_valid(n, '2024-06-01'))
      FROM velunor.make(300, 2, invalid => 'check,date,region', as_of => '2024-06-01') n$$,
  $$VALUES (300, false)$$, 'near misses are never valid');
SELECT results_eq(
  $$SELECT r.number = n, r.fault IS NOT NULL, velunor.is_valid(r.number, '2024-06-01')
      FROM velunor.make_rows(5, 3, invalid => 'check', as_of => '2024-06-01') WITH ORDINALITY r
      JOIN velunor.make(5, 3, invalid => 'check', as_of => '2024-06-01') WITH ORDINALITY m(n, o)
      ON r.ordinality = m.o$$,
  $$VALUES (true, true, false), (true, true, false), (true, true, false), (true, true, false), (true, true, false)$$,
  'make_rows gives make''s numbers with their fault');
SELECT is((SELECT count(*)::int FROM velunor.make(3, 9)), 3, 'make of today');
SELECT is((SELECT n FROM velunor.make(1, 42, as_of => '2024-06-01') n), '530322197911058490',
          'the same seed gives the same number');

-- regions: the rows of a query, the years of use, the successors of a code no longer in use.
SELECT results_eq(
  $$SELECT code, name, level, "from", "until" FROM velunor.regions('440103', '2024-06-01')$$,
  $$VALUES ('440103', '荔湾区', 'county', 1983, NULL::int)$$, 'regions of a code');
SELECT ok((SELECT bool_and(code LIKE '44%') AND count(*) > 100 FROM velunor.regions('广东省', '2024-06-01')),
          'regions of a province''s name');
SELECT ok((SELECT count(*) > 0 FROM velunor.regions('4401')), 'regions of today');
SELECT * FROM finish();
ROLLBACK;
