// The committed nationality table is what tools/make_nationalities.js writes from Debian's iso-codes, so that
// neither can change without the other; the generator reads a gettext catalogue in either byte order.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const generator = path.join(root, 'tools', 'make_nationalities.js');
const list = '/usr/share/iso-codes/json/iso_3166-1.json';
const chinese = '/usr/share/locale/zh_CN/LC_MESSAGES/iso_3166-1.mo';
const source_here = fs.existsSync(list) && fs.existsSync(chinese);
const { read_mo } = require(generator);

function generate(args) {
  return spawnSync(process.execPath, [generator, ...args], { encoding: 'utf8' });
}

test('the committed table is the generator\'s output', { skip: !source_here && 'iso-codes is not installed' }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nationalities-'));
  try {
    const out = path.join(dir, 'nationality_table.cpp');
    const r = generate([list, chinese, out]);
    assert.equal(r.status, 0, r.stderr);
    assert.ok(fs.readFileSync(out).equals(fs.readFileSync(path.join(root, 'idnumber', 'nationality_table.cpp'))));
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});

// A catalogue of the given pairs, written as gettext writes one: sorted originals, then the strings.
function mo(pairs, little) {
  const sorted = [...pairs].sort((a, b) => (a[0] < b[0] ? -1 : 1));
  const header = 28, tables = 16 * sorted.length;
  const strings = [];
  let offset = header + tables;
  const table_of = which => sorted.map(p => {
    const bytes = Buffer.from(p[which], 'utf8');
    const entry = [bytes.length, offset];
    strings.push(bytes, Buffer.from([0]));
    offset += bytes.length + 1;
    return entry;
  });
  const originals = table_of(0), translations = table_of(1);
  const head = Buffer.alloc(header + tables);
  const put = (value, at) => (little ? head.writeUInt32LE(value, at) : head.writeUInt32BE(value, at));
  [0x950412de, 0, sorted.length, header, header + 8 * sorted.length, 0, 0].forEach((v, i) => put(v, 4 * i));
  originals.concat(translations).forEach(([length, at], i) => { put(length, header + 8 * i); put(at, header + 8 * i + 4); });
  return Buffer.concat([head, ...strings]);
}

test('a catalogue reads the same in either byte order, its header left out', () => {
  const pairs = [['', 'Content-Type: text/plain; charset=UTF-8\n'], ['Japan', '日本'], ['France', '法国']];
  for (const little of [true, false]) {
    assert.deepEqual([...read_mo(mo(pairs, little))], [['France', '法国'], ['Japan', '日本']]);
  }
});

test('the generator refuses a source of the wrong shape, naming what is wrong', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nationalities-'));
  try {
    const json = path.join(dir, 'list.json'), catalogue = path.join(dir, 'zh.mo'), out = path.join(dir, 'out.cpp');
    const cases = [
      [{ '3166-1': [{ alpha_3: 'JPN', numeric: '392', name: 'Japan' }] }, mo([['Japan', '日本']], true), null],
      [{ '3166-1': [{ alpha_3: 'JPN', numeric: '39', name: 'Japan' }] }, mo([['Japan', '日本']], true),
        /country 1: bad numeric code "39"/],
      [{ '3166-1': [{ alpha_3: 'JPN', numeric: '392', name: 'Japan' }] }, mo([['France', '法国']], true),
        /no Chinese name for JPN \(Japan\)/],
      [{ '3166-1': [{ alpha_3: 'JPN', numeric: '392', name: 'Japan' }] }, Buffer.alloc(40), /bad magic number/],
    ];
    for (const [countries, translation, error] of cases) {
      fs.writeFileSync(json, JSON.stringify(countries));
      fs.writeFileSync(catalogue, translation);
      fs.rmSync(out, { force: true });
      const r = generate([json, catalogue, out]);
      if (error === null) {
        assert.equal(r.status, 0, r.stderr);
        assert.match(fs.readFileSync(out, 'utf8'), /\{392, "JPN", "Japan", "日本"\},/);
      } else {
        assert.equal(r.status, 1);
        assert.match(r.stderr, error);
        assert.ok(!fs.existsSync(out));
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});
