// The committed division table is what tools/make_divisions.js writes from the two code lists beside the
// repository (../shared/data), so that neither can change without the other.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const data = path.join(root, '..', 'shared', 'data');
const history = path.join(data, 'division-codes-1981-2024.csv');
const list = path.join(data, 'gb2260-stats-200912.tsv');
const lists_here = fs.existsSync(history) && fs.existsSync(list);

test('the committed table is the generator\'s output', { skip: !lists_here && 'the code lists are not beside the repository' }, () => {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'divisions-')), 'division_table.cpp');
  const r = spawnSync(process.execPath, [path.join(root, 'tools', 'make_divisions.js'), history, list, out],
    { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.ok(fs.readFileSync(out).equals(fs.readFileSync(path.join(root, 'idnumber', 'division_table.cpp'))));
  fs.rmSync(path.dirname(out), { recursive: true });
});

test('the generator refuses a list of the wrong shape, naming the row', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'divisions-'));
  try {
    const bad_history = path.join(dir, 'history.csv');
    const good_list = path.join(dir, 'list.tsv');
    fs.writeFileSync(good_list, 'Source\tRevision\tCode\tName\nstats\t200912\t110000\t北京市\n');
    fs.writeFileSync(bad_history, '\uFEFF代码,一级行政区,二级行政区,名称,级别,状态,启用时间,变更/弃用时间,新代码\n' +
      '110000,北京市,,北京市,省级,在用,1981,,\n11010,北京市,直辖,东城区,县级,在用,1981,,\n');
    const r = spawnSync(process.execPath, [path.join(root, 'tools', 'make_divisions.js'), bad_history, good_list,
      path.join(dir, 'out.cpp')], { encoding: 'utf8' });
    assert.equal(r.status, 1);
    assert.match(r.stderr, /history row 3: bad code "11010"/);
    assert.ok(!fs.existsSync(path.join(dir, 'out.cpp')));
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
});
