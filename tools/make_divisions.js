// Writes velunor-cli's division table (idnumber/division_table.cpp) from the history of division codes (CSV)
// and the 2009 code list (TSV): usage: node tools/make_divisions.js HISTORY.csv LIST.tsv [OUT.cpp]
'use strict';

const fs = require('fs');
const path = require('path');

function fail(message) {
  throw new Error(message);
}

const levels = { '省级': 0, '地级': 1, '县级': 2 };
// The history's statuses: checked against the end year, which is what a record keeps of them.
const statuses = new Set(['在用', '弃用', '变更']);

// Reads the history's rows in file order, checking the header and each row's shape.
function read_history(text) {
  const lines = text.replace(/^\uFEFF/, '').split('\n').map(l => l.replace(/\r$/, '')).filter(l => l !== '');
  const header = lines.shift();
  if (header !== '代码,一级行政区,二级行政区,名称,级别,状态,启用时间,变更/弃用时间,新代码') {
    fail(`history: unexpected header: ${JSON.stringify(header)}`);
  }
  return lines.map((line, i) => {
    const cells = line.split(',');
    const where = `history row ${i + 2}`;
    if (cells.length !== 9) fail(`${where}: expected 9 columns, got ${cells.length}`);
    const [code, province, prefecture, name, level, status, from, until, successors] = cells;
    if (!/^\d{6}$/.test(code)) fail(`${where}: bad code ${JSON.stringify(code)}`);
    if (!(level in levels)) fail(`${where}: bad level ${JSON.stringify(level)}`);
    if (!statuses.has(status)) fail(`${where}: bad status ${JSON.stringify(status)}`);
    if (!/^\d{4}$/.test(from)) fail(`${where}: bad first year ${JSON.stringify(from)}`);
    if (!/^(\d{4})?$/.test(until)) fail(`${where}: bad last year ${JSON.stringify(until)}`);
    if ((until === '') !== (status === '在用')) fail(`${where}: status and end year disagree`);
    if (!/^(\d{6}(\[\d{4}\])?(;\d{6}(\[\d{4}\])?)*)?$/.test(successors)) {
      fail(`${where}: bad successors ${JSON.stringify(successors)}`);
    }
    if (name === '' || province === '') fail(`${where}: empty name`);
    return {
      code, province, prefecture: prefecture === '直辖' ? '' : prefecture, name,
      level: levels[level],
      from: Number(from), until: until === '' ? 0 : Number(until), successors,
    };
  });
}

// Reads the 2009 list's rows as { code, name }, in file order.
function read_list(text) {
  const lines = text.split('\n').map(l => l.replace(/\r$/, '')).filter(l => l !== '');
  const header = lines.shift();
  if (header !== 'Source\tRevision\tCode\tName') fail(`list: unexpected header: ${JSON.stringify(header)}`);
  return lines.map((line, i) => {
    const cells = line.split('\t');
    if (cells.length !== 4) fail(`list row ${i + 2}: expected 4 columns, got ${cells.length}`);
    const [, , code, name] = cells;
    if (!/^\d{6}$/.test(code)) fail(`list row ${i + 2}: bad code ${JSON.stringify(code)}`);
    if (name === '') fail(`list row ${i + 2}: empty name`);
    return { code, name };
  });
}

function level_of_code(code) {
  if (code.endsWith('0000')) return 0;
  if (code.endsWith('00')) return 1;
  return 2;
}

function build(history, list) {
  let first_year = Infinity;
  let last_year = 0;
  for (const r of history) {
    first_year = Math.min(first_year, r.from);
    last_year = Math.max(last_year, r.from, r.until === 0 ? 0 : r.until - 1);
  }
  if (last_year - first_year >= 64) fail('the history spans more years than a 64-bit mask holds');

  // Years as bits: bit (year - first_year) is set while the record is in use (state as of 31 December).
  const years_of = r => {
    let mask = 0n;
    const end = r.until === 0 ? last_year + 1 : r.until;
    for (let y = r.from; y < end; ++y) mask |= 1n << BigInt(y - first_year);
    return mask;
  };

  // Years in which a county-level code under each prefecture prefix (PPCC) is in use.
  const county_years = new Map();
  for (const r of history) {
    if (r.level !== 2) continue;
    const prefix = r.code.slice(0, 4);
    county_years.set(prefix, (county_years.get(prefix) || 0n) | years_of(r));
  }

  const strings = [''];
  const string_index = new Map([['', 0]]);
  const intern = s => {
    if (!string_index.has(s)) {
      string_index.set(s, strings.length);
      strings.push(s);
    }
    return string_index.get(s);
  };

  const list_names = new Map(list.map(e => [e.code, e.name]));
  for (let i = 1; i < list.length; ++i) {
    if (list[i].code <= list[i - 1].code) fail(`list: codes do not rise at ${list[i].code}`);
  }
  // A 2009 code carried by numbers: a county-level code other than a 市辖区, or a prefecture with no
  // county-level code under it in the list but its 市辖区 (嘉峪关市 620200, 三亚市 460200: the history has
  // them with no county-level code under them that year, so numbers carry the prefecture's own code).
  const list_prefixes = new Set(list.filter(e => level_of_code(e.code) === 2 && e.name !== '市辖区')
    .map(e => e.code.slice(0, 4)));
  const list_finest = e => {
    const level = level_of_code(e.code);
    if (level === 2) return e.name !== '市辖区';
    return level === 1 && !list_prefixes.has(e.code.slice(0, 4));
  };

  const by_code = new Map();
  for (const r of history) {
    if (!by_code.has(r.code)) by_code.set(r.code, []);
    by_code.get(r.code).push(r);
  }
  for (const e of list) if (!by_code.has(e.code)) by_code.set(e.code, []);

  const records = [];
  const codes = [];
  for (const code of [...by_code.keys()].sort()) {
    const rows = by_code.get(code).slice().sort((a, b) => a.from - b.from);
    for (let i = 1; i < rows.length; ++i) {
      if (rows[i].from < rows[i - 1].until || rows[i - 1].until === 0) fail(`history: periods of ${code} overlap`);
    }
    let in_use = 0n;
    let finest = 0n;
    const first_record = records.length;
    for (const r of rows) {
      const years = years_of(r);
      in_use |= years;
      if (r.level === 2) finest |= years;
      else if (r.level === 1) finest |= years & ~(county_years.get(code.slice(0, 4)) || 0n);
      records.push([Number(code), intern(r.province), intern(r.prefecture), intern(r.name), r.level, r.from,
                     r.until, intern(r.successors)]);
    }
    let list_province = 0, list_prefecture = 0, list_name = 0, flags = 0;
    if (list_names.has(code)) {
      const level = level_of_code(code);
      flags |= 1;
      if (list_finest({ code, name: list_names.get(code) })) flags |= 2;
      flags |= level << 2;
      list_province = intern(list_names.get(code.slice(0, 2) + '0000') || fail(`list: no province for ${code}`));
      if (level === 1) list_prefecture = intern(list_names.get(code));
      if (level === 2) list_prefecture = intern(list_names.get(code.slice(0, 4) + '00') || '');
      list_name = intern(list_names.get(code));
    }
    codes.push([`0x${in_use.toString(16)}`, `0x${finest.toString(16)}`, Number(code), first_record, rows.length,
                flags, list_province, list_prefecture, list_name]);
  }
  return { first_year, last_year, strings, records, codes };
}

function cpp_string(s) {
  // Non-ASCII characters are written as themselves, like the page's table; only " and \ need escapes.
  return '"' + s.replace(/[\\"]/g, c => '\\' + c) + '"';
}

// All names and lists in one literal, eight to a source line, and where each begins: a quarter of the size
// of a pointer and a length for each, and it compresses better.
function string_lines(strings) {
  const out = [];
  for (let i = 0; i < strings.length; i += 8) out.push('    ' + cpp_string(strings.slice(i, i + 8).join('')));
  return out.join('\n');
}

function string_starts(strings) {
  const starts = [];
  let at = 0;
  for (const s of strings) {
    starts.push(at);
    at += Buffer.byteLength(s, 'utf8');
  }
  starts.push(at);
  return starts;
}

function write(table) {
  const rows = (items, per_line) => {
    const out = [];
    for (let i = 0; i < items.length; i += per_line) {
      out.push('    ' + items.slice(i, i + per_line).join(', ') + ',');
    }
    return out.join('\n');
  };
  return [
    '// The library\'s division table, generated by tools/make_divisions.js from the history of division',
    '// codes 1981-2024 and the 2009 code list; do not edit.',
    '// clang-format off',
    '#include "division_table.hpp"',
    '',
    '// One literal for all names is longer than the 65,536 characters every compiler must take; GCC and Clang',
    '// take it.',
    '#pragma GCC diagnostic ignored "-Woverlength-strings"',
    '',
    'namespace velunor::idnumber::table {',
    '',
    `const int first_year = ${table.first_year};`,
    `const int last_year = ${table.last_year};`,
    '',
    `const char string_bytes[] =\n${string_lines(table.strings)};`,
    `const std::uint32_t string_starts[] = {\n${rows(string_starts(table.strings), 16)}\n};`,
    `const std::size_t string_count = ${table.strings.length};`,
    '',
    `const record records[] = {\n${rows(table.records.map(r => `{${r.join(',')}}`), 4)}\n};`,
    `const std::size_t record_count = ${table.records.length};`,
    '',
    `const code_entry codes[] = {\n${rows(table.codes.map(c => `{${c.join(',')}}`), 2)}\n};`,
    `const std::size_t code_count = ${table.codes.length};`,
    '',
    '} // namespace velunor::idnumber::table',
    '',
  ].join('\n');
}

function main(argv) {
  if (argv.length < 2 || argv.length > 3) {
    fail('usage: node tools/make_divisions.js HISTORY.csv LIST.tsv [OUT.cpp]');
  }
  const history = read_history(fs.readFileSync(argv[0], 'utf8'));
  const list = read_list(fs.readFileSync(argv[1], 'utf8'));
  const out = argv[2] || path.join(__dirname, '..', 'idnumber', 'division_table.cpp');
  fs.writeFileSync(out, write(build(history, list)));
}

if (require.main === module) {
  try {
    main(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`make_divisions: ${e.message}\n`);
    process.exit(1);
  }
}

module.exports = { read_history, read_list, build };
