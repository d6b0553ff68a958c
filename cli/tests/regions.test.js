// velunor-cli regions: the history's records with their periods, one year's table, queries, formats.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { run, jsonl, csv } = require('./run');

function regions(args) {
  const r = run(['regions', '--format', 'jsonl', ...args]);
  assert.equal(r.status, 0, r.stderr);
  return jsonl(r.stdout);
}

test('a code lists each period of use, in order', () => {
  assert.deepEqual(regions(['210311']).map(r => [r.name, r.from, r.until, r.successors]), [
    ['郊区', 1983, 1984, ['210311']],
    ['旧堡区', 1984, 1996, ['210311']],
    ['千山区', 1996, null, []],
  ]);
  assert.deepEqual(regions(['441900']), [{ code: '441900', province: '广东省', prefecture: '东莞市', name: '东莞市',
    level: 'prefecture', from: 1988, until: null, successors: [] }]);
});

test('--as-of keeps the year in use; --codes 2009 gives the 2009 list', () => {
  const in_2015 = regions(['--as-of', '2015-06-01', '1101']).map(r => r.code);
  assert.ok(in_2015.includes('110119'));
  assert.ok(!in_2015.includes('110229'));
  assert.ok(!in_2015.includes('110103'));
  const in_2009 = regions(['--codes', '2009', '11']).map(r => [r.code, r.name, r.level]);
  assert.deepEqual(in_2009.slice(0, 3), [['110000', '北京市', 'province'], ['110100', '市辖区', 'prefecture'],
    ['110101', '东城区', 'county']]);
  assert.ok(in_2009.some(([code]) => code === '110229'));
  assert.equal(in_2009.length, 1 + 2 + 18); // the province, its two groups, its 18 counties
});

test('names and paths as queries', () => {
  assert.deepEqual(regions(['朝阳区', '--as-of', '2024-01-01']).map(r => r.code), ['110105', '220104']);
  assert.deepEqual(regions(['吉林省/朝阳区']).map(r => r.code), ['220104']);
  // No match is said on standard error with status 1, as grep does.
  const none = run(['regions', '火星']);
  assert.deepEqual([none.status, none.stdout, none.stderr], [1, '', "velunor-cli: no division matches '火星'\n"]);
});

test('CSV and text', () => {
  const rows = csv(run(['regions', '--format', 'csv', '4419']).stdout);
  assert.deepEqual(rows, [['code', 'province', 'prefecture', 'name', 'level', 'from', 'until', 'successors'],
    ['441900', '广东省', '东莞市', '东莞市', 'prefecture', '1988', '', '']]);
  assert.equal(run(['regions', '110103']).stdout, '110103  county  北京市/崇文区  1981-2009  -> 110101\n');
});
