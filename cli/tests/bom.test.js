// velunor-cli --bom: CSV that begins with a UTF-8 byte-order mark when asked, for a spreadsheet that needs one.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { as_of, run } = require('./run');

const bom = '\ufeff';
const csv_runs = [
  ['make', '--as-of', as_of, '--count', '3', '--seed', '1', '--region', '广州市', '--format', 'csv'],
  ['check', '--as-of', as_of, '--format', 'csv', '11010519491231002X', '110105194912310021'],
  ['check', '--as-of', as_of, '--format', 'csv', '--summary', '11010519491231002X'],
  ['regions', '4401', '--format', 'csv'],
];

test('CSV has no byte-order mark, and one before the same bytes with --bom', () => {
  for (const args of csv_runs) {
    const plain = run(args);
    const marked = run([...args, '--bom']);
    assert.ok(!plain.stdout.startsWith(bom), args.join(' '));
    assert.equal(marked.status, plain.status, args.join(' '));
    assert.equal(marked.stdout, bom + plain.stdout, args.join(' '));
  }
});

test('--bom with a format other than CSV is a usage error, before anything is written', () => {
  for (const format of ['text', 'jsonl', 'json']) {
    const r = run(['make', '--as-of', as_of, '--seed', '1', '--format', format, '--bom']);
    assert.equal(r.status, 2, format);
    assert.equal(r.stdout, '', format);
    assert.equal(r.stderr, 'velunor-cli: --bom: only CSV output begins with a byte-order mark (--format csv)\n');
  }
});
