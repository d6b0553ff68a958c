// velunor-cli corpus: reproducible from its seed, and its labels against scan on two seeds: every planted number
// found at its offset, every near miss with --near, no look-alike ever.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { run, folder, jsonl } = require('./run');

// The date the corpus's labels hold as of.
const corpus_as_of = '2026-12-21';

test('a seed gives the same corpus and labels, to a file or to standard output; another seed another', () => {
  const dir = folder('corpus');
  const a = path.join(dir, 'a.txt'), b = path.join(dir, 'b.txt'), labels = path.join(dir, 'b.labels');
  assert.equal(run(['corpus', '--seed', '3', '--lines', '2000', '--output', a]).status, 0);
  const piped = run(['corpus', '--seed', '3', '--lines', '2000', '--labels', labels]);
  assert.equal(piped.status, 0, piped.stderr);
  assert.equal(fs.readFileSync(a, 'utf8'), piped.stdout);
  assert.equal(fs.readFileSync(`${a}.labels.jsonl`, 'utf8'), fs.readFileSync(labels, 'utf8'));
  assert.equal(run(['corpus', '--seed', '4', '--lines', '2000', '--output', b]).status, 0);
  assert.notEqual(fs.readFileSync(a, 'utf8'), fs.readFileSync(b, 'utf8'));
  assert.equal(run(['corpus', '--seed', '3']).status, 2); // labels need a file of their own
  assert.equal(run(['corpus', '--lines', '3', '--output', b]).status, 2); // a seed is needed
});

test('on two seeds scan finds every planted number at its offset and no look-alike, near misses with --near', () => {
  const dir = folder('corpus');
  for (const seed of ['1', '20270103']) {
    const file = path.join(dir, `corpus-${seed}.txt`);
    assert.equal(run(['corpus', '--seed', seed, '--lines', '20000', '--output', file]).status, 0);
    const labels = jsonl(fs.readFileSync(`${file}.labels.jsonl`, 'utf8'));
    const text = fs.readFileSync(file);
    for (const l of labels) assert.equal(text.subarray(l.offset, l.offset + l.length).toString(), l.text);
    const key = x => `${x.offset}:${x.text ?? x.number}`;
    const cases = [
      [[], l => l.expect === 'number' && l.length === 18],
      [['--fifteen'], l => l.expect === 'number'],
      [['--near'], l => l.length === 18 && l.expect !== 'none'],
      [['--near', '--fifteen'], l => l.expect !== 'none'],
    ];
    for (const [args, wanted] of cases) {
      const hits = jsonl(run(['scan', '--as-of', corpus_as_of, '--format', 'jsonl', ...args, file]).stdout);
      const expected = labels.filter(wanted);
      assert.ok(expected.length > 1000, `${seed} ${args}: ${expected.length}`);
      assert.deepEqual(hits.map(key), expected.map(key), `seed ${seed} ${args}`);
      if (args.includes('--near'))
        assert.deepEqual(hits.map(h => h.reasons[0] ?? null), expected.map(l => l.reason), `seed ${seed} reasons`);
    }
  }
});
