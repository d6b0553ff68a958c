// Runs the built velunor-cli (path in VELUNOR_CLI) for the end-to-end suites, and parses its output.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const program = process.env.VELUNOR_CLI;
if (!program) throw new Error('VELUNOR_CLI names the velunor-cli executable under test');

// The one as-of date of the suites, so that ages and the region rule do not move with the calendar.
const as_of = '2026-12-21';

function run(args, { input, stdio } = {}) {
  const r = spawnSync(program, args, {
    input, stdio, encoding: 'utf8', maxBuffer: 1 << 30,
  });
  if (r.error) throw r.error;
  return { status: r.status, signal: r.signal, stdout: r.stdout, stderr: r.stderr };
}

// A temporary folder of the suite's own (velunor-cli-NAME-*), removed when the suite ends.
function folder(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `velunor-cli-${name}-`));
  test.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

function jsonl(text) {
  return text.split('\n').filter(l => l !== '').map(l => JSON.parse(l));
}

// RFC 4180 rows; enough for the program's own output (quoted fields with doubled quotes).
function csv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; }
    else if (c === '\n') { row.push(field); rows.push(row); row = []; field = ''; }
    else field += c;
  }
  if (field !== '' || row.length) { row.push(field); rows.push(row); }
  return rows;
}

module.exports = { program, as_of, run, folder, jsonl, csv };
