// Writes the page's region table script (src/assets/citys.js) from a GB/T 2260 code list (TSV).
'use strict';

const fs = require('fs');

// The table keys Henan's group of directly administered county-level divisions "市辖区", while its
// header record carries the group's name; the page never shows or compares keys.
const group_key_overrides = { '419000': '市辖区' };

// Two-character county names ending in 县 or 区 are padded to three with an ideographic space between
// the characters; 随县 is the one such name the table keeps at two.
const unpadded_counties = new Set(['421321']);

function fail(message) {
  throw new Error(message);
}

// Reads the list's rows as { code, name }, in file order, checking the header and each row's shape.
function read_rows(text) {
  const lines = text.split('\n').map(l => l.replace(/\r$/, '')).filter(l => l !== '');
  const header = lines.shift();
  if (header !== 'Source\tRevision\tCode\tName') fail(`unexpected header: ${JSON.stringify(header)}`);
  return lines.map((line, i) => {
    const cells = line.split('\t');
    if (cells.length !== 4) fail(`row ${i + 2}: expected 4 columns, got ${cells.length}`);
    const [, , code, name] = cells;
    if (!/^\d{6}$/.test(code)) fail(`row ${i + 2}: bad code ${JSON.stringify(code)}`);
    if (!/^[\u4e00-\u9fff]{1,15}$/.test(name)) fail(`row ${i + 2}: bad name ${JSON.stringify(name)}`);
    return { code, name };
  });
}

function county_name(code, name) {
  const chars = [...name];
  if (chars.length === 2 && /[县区]/.test(chars[1]) && !unpadded_counties.has(code)) {
    return chars[0] + '\u3000' + chars[1];
  }
  return name;
}

// Builds { provinces, citys } from the rows, which must come province by province in rising code order.
function build_table(rows) {
  const provinces = [];
  const citys = {};
  let entry = null;   // the current province entry
  let group = null;   // the current group's record array
  let last = '';
  for (const { code, name } of rows) {
    if (code <= last) fail(`codes do not rise at ${code}`);
    last = code;
    const record = { cityid: code, cityname: name };
    if (code.endsWith('0000')) {
      if (name in citys) fail(`province name repeats: ${name}`);
      provinces.push(name);
      entry = citys[name] = [record];
      group = null;
    } else if (code.endsWith('00')) {
      if (!entry || entry[0].cityid.slice(0, 2) !== code.slice(0, 2)) fail(`group ${code} outside its province`);
      group = [record];
      entry.push({ [group_key_overrides[code] ?? name]: group });
    } else {
      if (!group || group[0].cityid.slice(0, 4) !== code.slice(0, 4)) fail(`county ${code} outside its group`);
      record.cityname = county_name(code, name);
      group.push(record);
    }
  }
  return { provinces, citys };
}

function script_text(table) {
  const text = 'var provinces=' + JSON.stringify(table.provinces) + ';\r\n\r\n' +
               'var citys=' + JSON.stringify(table.citys) + ';';
  if (text.includes('\\')) fail('the table would need an escape');
  return text;
}

function make_citys(list_text) {
  return script_text(build_table(read_rows(list_text)));
}

module.exports = { make_citys };

if (require.main === module) {
  const [list_path, out_path] = process.argv.slice(2);
  if (!list_path) {
    process.stderr.write('usage: node tools/make_citys.js LIST.tsv [OUT.js]\n');
    process.exit(2);
  }
  try {
    const text = make_citys(fs.readFileSync(list_path, 'utf8'));
    if (out_path) fs.writeFileSync(out_path, text);
    else process.stdout.write(text);
  } catch (e) {
    process.stderr.write(`make_citys: ${e.message}\n`);
    process.exit(1);
  }
}
