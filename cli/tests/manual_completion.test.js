// The manual page and the bash completion against the program: every option and fixed set of values that a
// subcommand's --help shows is in the manual's section of that subcommand (or its common options) and in what the
// completion offers, and neither names one the program does not take.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { run } = require('./run');

const cli_dir = path.join(__dirname, '..');
const manual = fs.readFileSync(path.join(cli_dir, 'velunor-cli.1'), 'utf8');
const completion = path.join(cli_dir, 'completion', 'velunor-cli');

// The program's own account: the subcommands of --help, and per subcommand its long options, each with the set of
// values CLI11 prints after it (":{a,b}") or none when it takes a free value or no value.
function help(args) {
  const r = run([...args, '--help']);
  assert.equal(r.status, 0, r.stderr);
  return r.stdout;
}

function options_of(text) {
  const options = new Map();
  for (const line of text.slice(text.indexOf('\nOptions:\n')).split('\n')) {
    const m = /^ {2}(?:-\w,)?(--[a-z0-9-]+)(?: [^ :]+)?(?::\{([^}]*)\})?/.exec(line);
    if (m) options.set(m[1], m[2] === undefined ? null : m[2].split(',').sort());
  }
  return options;
}

const top_help = help([]);
const subcommands = [
  ...top_help.slice(top_help.indexOf('\nSubcommands:\n')).matchAll(/^ {2}([a-z]+) /gm),
].map(m => m[1]);
const program = new Map(subcommands.map(name => [name, options_of(help([name]))]));

// The manual's options: `.TP` items whose tag is a long option, in COMMON OPTIONS and in the section named after
// each subcommand; a tag's values are the alternatives after the option ("text|csv", or one literal "2009").
function manual_sections() {
  const sections = new Map();
  let name = null;
  const lines = manual.split('\n');
  for (let i = 0; i < lines.length; ++i) {
    const heading = /^\.SH (.+)$/.exec(lines[i]);
    if (heading) {
      name = heading[1].replace(/"/g, '');
      sections.set(name, new Map());
      continue;
    }
    if (lines[i] !== '.TP' || name === null) continue;
    const tag = /^\.BI? (\\-\\-[a-z\\-]+)(.*)$/.exec(lines[i + 1] || '');
    if (!tag) continue;
    const option = tag[1].replace(/\\-/g, '-');
    const rest = tag[2].replace(/\\f[RPBI]/g, '').replace(/"/g, '').replace(/\\-/g, '-').trim();
    // An italic placeholder (".BI --as-of " date"") names no values; alternatives or a bold literal do.
    const literal = tag[0].startsWith('.B ') && rest !== '';
    const values = rest.includes('|') || literal ? rest.split('|').sort() : null;
    sections.get(name).set(option, values);
  }
  return sections;
}

const sections = manual_sections();

// The completion as bash runs it: the words typed so far, and what it offers for the last one.
function complete(words) {
  const script = `source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((\${#COMP_WORDS[@]} - 1)); _velunor_cli; ` +
                 `printf '%s\\n' "\${COMPREPLY[@]}"`;
  const r = spawnSync('bash', ['--norc', '--noprofile', '-c', script, 'bash', completion, 'velunor-cli', ...words],
                      { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.split('\n').filter(word => word !== '').sort();
}

test('the program has subcommands, each with options, for the comparisons below to mean something', () => {
  assert.ok(subcommands.length >= 3, top_help);
  for (const [name, options] of program) {
    assert.ok(options.has('--help') && options.size > 1, name);
  }
});

test('the manual lists every option of each subcommand, and no other, with the same fixed values', () => {
  const common = sections.get('COMMON OPTIONS');
  assert.ok(common, 'the manual has a section COMMON OPTIONS');
  for (const [name, options] of program) {
    const own = sections.get(name.toUpperCase());
    assert.ok(own, `the manual has a section ${name.toUpperCase()}`);
    // The common options it takes: redact, which writes no rows, takes --as-of and --help alone.
    const listed = new Map([...[...common].filter(([option]) => options.has(option)), ...own]);
    assert.deepEqual([...listed.keys()].sort(), [...options.keys()].sort(), `velunor-cli ${name}`);
    for (const [option, values] of options) {
      if (values !== null) assert.deepEqual(listed.get(option), values, `velunor-cli ${name} ${option}`);
    }
  }
  for (const option of options_of(top_help).keys()) {
    assert.ok(manual.includes(option.replace(/-/g, '\\-')), `the manual names velunor-cli ${option}`);
  }
});

test('the completion offers every option of each subcommand, and no other, with the same fixed values', () => {
  assert.deepEqual(complete(['-']), [...options_of(top_help).keys()].sort());
  assert.deepEqual(complete(['']), [...subcommands, ...options_of(top_help).keys()].sort());
  for (const [name, options] of program) {
    assert.deepEqual(complete([name, '--']), [...options.keys()].sort(), `velunor-cli ${name}`);
    for (const [option, values] of options) {
      if (values !== null) assert.deepEqual(complete([name, option, '']), values, `velunor-cli ${name} ${option}`);
    }
  }
});
