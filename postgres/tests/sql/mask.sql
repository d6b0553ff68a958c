-- mask.sql: who may mask, what a missing key says, and the mapping's promises: valid stays valid, unmask undoes it.
BEGIN;
CREATE EXTENSION pgtap;
CREATE EXTENSION velunor;
SELECT plan(16);

CREATE TABLE users AS SELECT n AS id_no FROM velunor.make(2000, 5, as_of => current_date - 1) n;
CREATE ROLE velunor_masker;
CREATE ROLE velunor_other;
GRANT SELECT, UPDATE ON users TO velunor_masker;
GRANT USAGE ON SCHEMA velunor TO velunor_masker, velunor_other;

SET LOCAL ROLE velunor_other;
SELECT throws_ok($$SELECT velunor.mask('11010519491231002X')$$, '42501', 'permission denied for function mask',
                 'a role without the grant may not mask');
SELECT throws_ok($$SELECT velunor.unmask('11010519491231002X')$$, '42501', 'permission denied for function unmask',
                 'nor unmask');
RESET ROLE;
GRANT EXECUTE ON FUNCTION velunor.mask(text, text, text, text), velunor.unmask(text, text, text, text)
  TO velunor_masker;

-- No key configured, a key file that is not there, one that holds no key.
SET LOCAL velunor.key_file = '';
SET LOCAL ROLE velunor_masker;
SELECT throws_ok($$SELECT velunor.mask('11010519491231002X')$$, '55000',
                 'velunor.mask and velunor.unmask need a key, and none is configured', 'no key configured');
RESET ROLE;
SET LOCAL velunor.key_file = '/nonexistent/velunor.key';
SELECT throws_like($$SELECT velunor.mask('11010519491231002X')$$,
                   'could not open the key file named by velunor.key_file: %', 'a key file that is not there');
SET LOCAL velunor.key_file = '/etc/hostname';
SELECT throws_ok($$SELECT velunor.mask('11010519491231002X')$$, 'F0000', NULL, 'a file that holds no key');
SET LOCAL velunor.key_file = :'key_file';

SET LOCAL ROLE velunor_masker;
CREATE TEMPORARY TABLE masked AS SELECT id_no, velunor.mask(id_no) AS pseudonym FROM users;
SELECT is((SELECT count(*)::int FROM masked WHERE velunor.is_valid(pseudonym)), 2000,
          'a valid number''s pseudonym is valid');
SELECT is((SELECT count(*)::int FROM masked WHERE velunor.unmask(pseudonym) = id_no), 2000,
          'unmask gives the number back');
SELECT is((SELECT count(*)::int FROM masked WHERE length(pseudonym) = length(id_no)), 2000, 'of the same length');
SELECT is((SELECT count(DISTINCT pseudonym)::int FROM masked), 2000, 'distinct numbers, distinct pseudonyms');
SELECT cmp_ok((SELECT count(*)::int FROM masked WHERE pseudonym <> id_no), '>=', 1990,
              'a pseudonym is another number');
-- The default keep of a resident's number: its province, its birth year and its sex.
SELECT is((SELECT count(*)::int FROM masked WHERE left(pseudonym, 2) = left(id_no, 2)
             AND substr(pseudonym, 7, 4) = substr(id_no, 7, 4)
             AND substr(pseudonym, 17, 1)::int % 2 = substr(id_no, 17, 1)::int % 2), 2000,
          'the default keeps province, birth year and sex');
SELECT cmp_ok((SELECT count(*)::int FROM masked WHERE velunor.mask(id_no, tweak => 'users.id_no') <> pseudonym),
              '>=', 1990, 'another tweak, another pseudonym');
SELECT is(velunor.mask('no digits here'), 'no digits here', 'a text of no digit is written as it came');
SELECT is(velunor.mask(NULL), NULL, 'mask(NULL) is NULL');
SELECT is(velunor.unmask(velunor.mask('110105194912310021', keep => 'none'), keep => 'none'), '110105194912310021',
          'a near miss comes back too, with the keep given');
SELECT throws_like($$SELECT velunor.mask('11010519491231002X', keep => 'bogus')$$, 'invalid keep: %',
                   'no such keep');
RESET ROLE;
SELECT * FROM finish();
ROLLBACK;
