-- hostile.sql: wrong arguments are errors of class 22 with velunor's message; odd and huge inputs are answered.
BEGIN;
CREATE EXTENSION pgtap;
CREATE EXTENSION velunor;
SELECT plan(27);

SELECT throws_ok($$SELECT velunor.make(0, 1)$$, '22023',
                 'invalid count: 0 is not a whole number from 1 to 18446744073709551615', 'a count of 0');
SELECT throws_ok($$SELECT velunor.make(-1, 1)$$, '22023',
                 'invalid count: ''-1'' is not a whole number from 1 to 18446744073709551615', 'a negative count');
SELECT throws_ok($$SELECT velunor.make(1, -1)$$, '22023',
                 'invalid seed: ''-1'' is not a whole number from 0 to 18446744073709551615', 'a negative seed');
SELECT throws_ok($$SELECT velunor.make(1, 1.5)$$, '22023',
                 'invalid seed: ''1.5'' is not a whole number from 0 to 18446744073709551615', 'a seed with a fraction');
SELECT throws_ok($$SELECT velunor.make(1, 'NaN')$$, '22023',
                 'invalid seed: ''NaN'' is not a whole number from 0 to 18446744073709551615', 'NaN as a seed');
SELECT throws_ok($$SELECT velunor.make(1, 18446744073709551616)$$, '22023',
                 'invalid seed: 18446744073709551616 is more than 18446744073709551615', 'a seed past 2^64 - 1');
SELECT throws_ok($$SELECT velunor.make(NULL, 1)$$, '22004', 'velunor.make needs a count and a seed', 'a NULL count');
SELECT throws_ok($$SELECT velunor.make(1, NULL)$$, '22004', 'velunor.make needs a count and a seed', 'a NULL seed');
SELECT throws_ok($$SELECT velunor.make(1, 1, region => 'nowhere')$$, '22023',
                 'invalid region: no division is named ''nowhere''', 'a region of no division');
SELECT throws_ok($$SELECT velunor.make(3, 1, born => '2030', as_of => '2024-06-01')$$, '22023',
                 'invalid count: 3 is more than the 0 numbers that fit', 'born after the as-of date');
SELECT throws_ok($$SELECT velunor.make(100000000000, 1, as_of => '2024-06-01')$$, '22023', NULL,
                 'more numbers than fit');
SELECT throws_like($$SELECT velunor.make(1, 1, born => '1990-02-30')$$, 'invalid born: %', 'a day that is not');
SELECT throws_like($$SELECT velunor.make(1, 1, age => '60..18')$$, 'invalid age: %', 'an age range backwards');
SELECT throws_like($$SELECT velunor.make(1, 1, sex => 'other')$$, 'invalid sex: %', 'a sex of neither');
SELECT throws_like($$SELECT velunor.make(1, 1, kind => 'passport')$$, 'invalid kind: %', 'no such kind');
SELECT throws_like($$SELECT velunor.make(1, 1, invalid => 'check,bogus')$$, 'invalid invalid: %', 'no such fault');
SELECT throws_like($$SELECT velunor.make(1, 1, codes => '1999')$$, 'invalid codes: %', 'no such code list');
SELECT throws_ok($$SELECT velunor.check('x', 'infinity')$$, '22023', 'invalid as_of: not a finite date',
                 'an infinite as_of');
SELECT throws_ok($$SELECT velunor.check('x', '2024-06-01', 'bogus')$$, '22023',
                 'invalid regions: ''bogus'' not in {known,off,strict}', 'no such regions rule');
SELECT throws_like($$SELECT velunor.regions('4401', '2024-06-01', '2010')$$, 'invalid codes: %', 'regions of no list');
SELECT is((SELECT count(*)::int FROM velunor.regions('', '2024-06-01')), 0, 'regions of an empty query: none');

-- Huge and odd texts: answered, in memory of their size.
SELECT is(velunor.is_valid(repeat('1', 10000000), '2024-06-01'), false, 'a text of ten million digits');
SELECT is((velunor.check(repeat('１', 100000), '2024-06-01')).reasons, ARRAY['length'], 'full-width digits');
SELECT is((velunor.check(E'11010519491231002X\n', '2024-06-01')).valid, false, 'a line break after a number');
SELECT is((velunor.check('1101051949１231002X', '2024-06-01')).reasons, ARRAY['character'],
          'a full-width digit among ASCII ones: 20 bytes, 18 characters, one not a digit');
SELECT lives_ok($$SELECT velunor.check(x, '2024-06-01') FROM (VALUES (';;;;'), ('"'), ('\'), (repeat('X', 18)),
                  ('999999999999999999'), ('000000000000000000'), (repeat('😀', 18))) v(x)$$, 'odd texts');
-- An SRF left after its first rows and a huge count: the plan is made without the rows.
SELECT is((SELECT count(*)::int FROM (SELECT velunor.make(40000000000, 1, as_of => '2024-06-01') LIMIT 5) l), 5,
          'forty thousand million numbers asked for, five read');
SELECT * FROM finish();
ROLLBACK;
