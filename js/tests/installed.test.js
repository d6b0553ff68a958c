// The packed tarball as users get it: installed offline into a new project, required from CommonJS,
// imported from an ES module, and its declarations type-checked from both.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { tarball, js_modules, installed_project } = require('./support');

let project;
test.before(() => { project = installed_project('installed'); });
test.after(() => fs.rmSync(project, { recursive: true, force: true }));

function node(file, text) {
  fs.writeFileSync(path.join(project, file), text);
  const r = spawnSync(process.execPath, [file], { cwd: project, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

test('the tarball holds the package\'s files and no more', () => {
  const listed = execFileSync('tar', ['-tzf', tarball()], { encoding: 'utf8' }).trim().split('\n').sort();
  assert.deepEqual(listed, ['DATA-LICENSE', 'LICENSE', 'README.md', 'README.zh-CN.md', 'index.d.mts', 'index.d.ts', 'index.js',
                            'index.mjs', 'package.json'].map(f => `package/${f}`));
});

// Neither calls init: in Node the first call starts the module.
test('required from CommonJS', () => {
  const out = node('use.cjs', `
const velunor = require('velunor');
const row = velunor.check('11010519491231002X', { asOf: '2024-01-01' });
console.log(row.county, row.age, velunor.make({ count: 2, seed: 1, age: 30, asOf: '2024-01-01' }).join(','));
try { velunor.validate('110105194912310021'); } catch (e) { console.log(e instanceof velunor.InvalidNumberError, e.message); }
`);
  assert.equal(out, '朝阳区 74 220102199301035734,230606199306134429\n' +
                    'true wrong check character: 1, the right one is X\n');
});

test('imported from an ES module, by name and as the default', () => {
  const out = node('use.mjs', `
import { isValid, make, makeIter, InvalidNumberError } from 'velunor';
import velunor from 'velunor';
import { createRequire } from 'node:module';
const required = createRequire(import.meta.url)('velunor');
console.log(isValid('11010519491231002X'), velunor.isValid('110105194912310021'),
            make({ count: 1, seed: 1, age: 30, asOf: '2024-01-01' })[0],
            makeIter({ count: 1, seed: 1, age: 30, asOf: '2024-01-01' }).next().value);
try { required.validate('110105194912310021'); } catch (e) { console.log(e instanceof InvalidNumberError, e.reason); }
`);
  assert.equal(out, 'true false 220102199301035734 220102199301035734\ntrue check_character\n');
});

// Each line marked @ts-expect-error must be an error, and every other line must not be.
const typed = `
const row = check('11010519491231002X', { asOf: new Date(), regions: 'known' });
const county: string | null = row.county;
const age: number | null = row.age;
const kind: KindCode | null = row.kind;
const alpha: string | null = row.nationality_alpha_3;
const numbers: string[] = make({ count: 3, region: 4401, seed: 5n });
const rows: MadeRow[] = make({ count: 3, rows: true, sex: 'female', codes: '2009' });
const bits: Uint16Array = checkMany(numbers, { asOf: '2024-01-01' });
const near: MadeRow[] = make({ kind: 'foreign-2023', nationality: 392, invalid: ['check', 'china'], rows: true });
const fault: FaultCode | null = near[0]?.fault ?? null;
const early: number = reasons.early + reasons.china_nationality;
make({ kind: 'permit-hk', invalid: 'check,date' });
const codes: string[] = reasonCodes(bits[0] ?? 0);
const divisions: Division[] = regions('44', { codes: '2009' });
const valid: boolean = isValid(rows[0]?.number ?? '');
for (const n of makeIter({ count: 1e9, seed: 1 })) { const text: string = n; console.log(text); break; }
const iterated: MadeRow | undefined = makeIter({ count: 2, rows: true, kind: 'permit-hk' }).next().value ?? undefined;
const unverifiable: ReasonCode = 'unverifiable';
const validated: CheckRow = validate('11010519491231002X', { asOf: '2024-01-01' });
try { validate('110105194912310021'); } catch (e) {
  if (e instanceof InvalidNumberError) { const reason: ReasonCode = e.reason; const all: ReasonCode[] = e.reasons;
    const county: string | null = e.row.county; const error: Error = e; console.log(reason, all, county, error); }
}
const masking: Masker = masker(readKeyFile('key.txt'), { tweak: 'orders', keep: ['province', 'year', 'sex'],
                                                          edition: 2024, asOf: new Date() });
const pseudonym: string = masking.mask('11010519491231002X');
const originals: string[] = masking.unmaskMany([pseudonym]);
const lines: string = masking.maskMany('11010519491231002X\\n');
const alone: string = mask('11010519491231002X', { key: new Uint8Array(65), allowSmallDomain: true });
const back: string = unmask(alone, { key: 'key text', keep: 'none' });
const smallest: number = maskClasses({ keep: 'region,date,sex' })[0]?.smallest ?? 0;
masking.free();
// @ts-expect-error: mask and unmask alone need the key among their options
mask('11010519491231002X', { tweak: 'orders' });
// @ts-expect-error: no such part to keep
masker('key', { keep: ['county'] });
// @ts-expect-error: maskMany of an array gives an array
const not_lines: string = masking.maskMany([pseudonym]);
// @ts-expect-error: an InvalidNumberError's reason is a reason's code
const no_reason: number = new InvalidNumberError(validated).reason;
// @ts-expect-error: makeIter's numbers are strings unless rows are asked for
const wrong_row: MadeRow | undefined = makeIter({ count: 2 }).next().value ?? undefined;
// @ts-expect-error: a count is a number
make({ count: '3' });
// @ts-expect-error: no such region rule
check('1', { regions: 'loose' });
// @ts-expect-error: make's rows are objects
const wrong: string[] = make({ rows: true });
// @ts-expect-error: no such kind
make({ kind: 'permit-xx' });
// @ts-expect-error: no such fault
make({ invalid: ['check', 'spelling'] });
// @ts-expect-error: make composes no number of 2017's layout
make({ kind: 'foreign-2017' });
console.log(county, age, kind, alpha, codes, divisions, valid, wrong, fault, early, iterated, unverifiable, wrong_row,
            no_reason, originals, lines, back, smallest, not_lines);
`;

test('the declarations type-check from CommonJS and from an ES module', () => {
  fs.writeFileSync(path.join(project, 'typed.cts'),
                   "import { init, check, isValid, validate, InvalidNumberError, checkMany, reasonCodes, reasons, make, makeIter, regions, masker, mask, unmask, maskClasses, readKeyFile, Masker, CheckRow, MadeRow, Division, KindCode, FaultCode, ReasonCode } from 'velunor';\n" +
                   'init().then(() => {' + typed + '});\n');
  fs.writeFileSync(path.join(project, 'typed.mts'),
                   "import velunor, { init, check, isValid, validate, InvalidNumberError, checkMany, reasonCodes, reasons, make, makeIter, regions, masker, mask, unmask, maskClasses, readKeyFile } from 'velunor';\n" +
                   "import type { Masker, CheckRow, MadeRow, Division, KindCode, FaultCode, ReasonCode } from 'velunor';\nawait init();\nvelunor.check('1');\n" + typed);
  const tsc = path.join(js_modules, 'typescript', 'bin', 'tsc');
  const r = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2022', '--module', 'node16',
                                         '--lib', 'es2022,dom', 'typed.cts', 'typed.mts'], { cwd: project, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stdout + r.stderr);
});
