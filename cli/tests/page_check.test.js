// The page against velunor-cli: numbers the page composes in Chromium, through its own form and handlers, go
// through `velunor-cli check --regions known`, which must read back what the page's boxes show.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const child_process = require('child_process');
const { launch, open_page, choose, result_boxes } = require('../../tests/support/harness');

const cli = process.env.VELUNOR_CLI;
if (!cli) throw new Error('VELUNOR_CLI is not set: run this suite through ctest, or name the velunor-cli to test');
// Past the last year the page's list offers, so that no number is born in the future.
const past_the_lists = '2050-01-01';
// The 2009 list's own date: on it, a code decodes to the division the list names.
const list_date = '2009-12-31';

// The 2009 list, and so the page, misprints two county names that the history spells right.
const misprints = new Map([['荔蒲县', '荔浦县'], ['江洲区', '江州区']]);
// Groups of the page's prefecture list that are no prefecture: the municipalities' districts and counties, and
// the county-level divisions answering to the province; a number of theirs decodes with no prefecture.
const collective_groups = new Set(['市辖区', '县', '省直辖县级行政区划', '自治区直辖县级行政区划']);

let browser;
let page;
test.before(async () => {
  browser = await launch();
  page = await open_page(browser);
});
test.after(() => browser?.close());

function run_cli(args, input) {
  const result = child_process.spawnSync(cli, args, { input, encoding: 'utf8', maxBuffer: 1 << 28 });
  if (result.error) throw result.error;
  return result;
}

// `velunor-cli check --regions known --format json` of the numbers on the as-of date, one result per number in
// their order.
function check(numbers, as_of) {
  const result = run_cli(['check', '--regions', 'known', '--format', 'json', '--as-of', as_of],
                         numbers.join('\n') + '\n');
  assert.ok(result.status === 0 || result.status === 1, `exit ${result.status}: ${result.stderr}`);
  const results = JSON.parse(result.stdout);
  assert.equal(results.length, numbers.length);
  return results;
}

// Every record of the history as velunor-cli lists it, by code.
function history_by_code() {
  const result = run_cli(['regions', '--format', 'json']);
  assert.equal(result.status, 0, result.stderr);
  const records = new Map();
  for (const record of JSON.parse(result.stdout)) {
    if (!records.has(record.code)) records.set(record.code, []);
    records.get(record.code).push(record);
  }
  return records;
}

// What one box shows: {sex, date: [year, month, day] as its texts, region: the region text's names, number}.
function read_box(box) {
  assert.equal(box.class_name, 'box');
  const [sex, date, region, number] = box.lines;
  const birth = /^出生日期： (\d{4})年(\d{2})月(\d{2})日$/.exec(date);
  assert.ok(birth, date);
  return {
    sex: { '性　　别： 男': 'male', '性　　别： 女': 'female' }[sex],
    date: birth.slice(1),
    region: region.replace(/^发 证 地： /, '').split(' '),
    number: number.replace(/^身 份 证： /, ''),
  };
}

function is_calendar_date([year, month, day]) {
  const date = new Date(Date.UTC(Number(year), Number(month) - 1, Number(day)));
  return date.getUTCMonth() === Number(month) - 1 && date.getUTCDate() === Number(day);
}

// The division names a number of this box decodes to: the page's names, with the county's padding taken out
// and the misprints put right; a collective group stands for no prefecture.
function expected_division([province, prefecture, county]) {
  const unpadded = county === undefined ? null : county.replace(/\u3000/g, '');
  return {
    province,
    prefecture: prefecture === undefined || collective_groups.has(prefecture) ? null : prefecture,
    county: unpadded === null ? null : misprints.get(unpadded) ?? unpadded,
  };
}

// Compares what velunor-cli decoded with what the box shows. Names are compared where `compare_names` says so.
function assert_read_back(shown, result, compare_names) {
  const where = `${shown.number} (${shown.region.join(' ')}, ${shown.date.join('-')})`;
  assert.equal(result.number, shown.number, where);
  assert.equal(result.code, shown.number.slice(0, 6), where);
  assert.equal(result.sex, shown.sex, where);
  assert.deepEqual(result.notes, [], where);
  // The page offers 台湾省 (710000), a province of the code list that no number carries: check says so.
  const unissued = shown.number.startsWith('710000') ? ['unissued_region'] : [];
  if (is_calendar_date(shown.date)) {
    assert.deepEqual(result.reasons, unissued, where);
    assert.equal(result.valid, unissued.length === 0, where);
    assert.equal(result.birth_date, shown.date.join('-'), where);
  } else {
    assert.deepEqual(result.reasons, ['date', ...unissued], where);
    assert.equal(result.valid, false, where);
    assert.equal(result.birth_date, null, where);
  }
  if (compare_names) {
    const { province, prefecture, county } = result;
    assert.deepEqual({ province, prefecture, county }, expected_division(shown.region), where);
  }
}

// Whether every record of the box's code in the history names the division the box shows (or the code is the
// 2009 list's alone): then a number of it decodes to that division whatever its birth and as-of dates.
function names_one_division(history, shown) {
  const expected = expected_division(shown.region);
  const records = history.get(shown.number.slice(0, 6)) ?? [];
  return records.every(r => r.province === expected.province &&
                            r.name === (expected.county ?? expected.prefecture ?? expected.province));
}

// Every place a user can stop at, through the page's own handlers: each province, each of its prefectures, each
// county of those; a province without prefectures and a prefecture without counties are stops themselves.
// At each, the date, sex and count lists are set (dates in turn, sexes alternating, counts 1 to 3 in turn) and
// the generate handler runs; the boxes it shows are collected.
function every_stop(dates) {
  return page.evaluate(dates => {
    const list = id => document.getElementById(id);
    const pick = (id, text) => {
      const options = Array.from(list(id).options);
      const index = options.findIndex(o => o.text === String(text));
      if (index < 0) throw new Error(`${id} offers no ${text}`);
      list(id).selectedIndex = index;
    };
    const boxes = [];
    let stop = 0;
    const generate = () => {
      const [year, month, day] = dates[stop % dates.length];
      pick('years', year);
      pick('months', month);
      pick('days', day);
      document.getElementsByName('sexs')[stop % 2].checked = true;
      pick('nums', 1 + (stop % 3));
      stop++;
      showID();
      for (const box of list('showID').children) {
        boxes.push({ class_name: box.className, lines: Array.from(box.children, line => line.textContent) });
      }
    };
    const provinces = list('province');
    for (let p = 1; p < provinces.options.length; p++) {
      provinces.selectedIndex = p;
      showselect();
      const prefectures = list('citys2');
      if (prefectures.options.length === 0) { generate(); continue; }
      for (let c = 0; c < prefectures.options.length; c++) {
        prefectures.selectedIndex = c;
        showselect3();
        const counties = list('citys');
        if (counties.options.length === 0) { generate(); continue; }
        for (let k = 0; k < counties.options.length; k++) {
          counties.selectedIndex = k;
          generate();
        }
      }
    }
    return boxes;
  }, dates);
}

test('every region the page offers, born in 2009, decodes to the division the page shows', async () => {
  // The list's state is that of 2009-12-31, so checked on that day a holder born in 2009 has the code as the
  // page names it (later, a renamed code has its later name); the dates run over 2009's months, its last day
  // included.
  const dates = [];
  for (let month = 1; month <= 12; month++) {
    dates.push([2009, month, 1], [2009, month, new Date(Date.UTC(2009, month, 0)).getUTCDate()]);
  }
  const shown = (await every_stop(dates)).map(read_box);
  // 3 provinces with no prefecture, 2 prefectures with no county, 3,141 counties; 1 to 3 numbers each.
  assert.equal(shown.length, Array.from({ length: 3146 }, (_, i) => 1 + (i % 3)).reduce((a, b) => a + b));
  const stops = new Set(shown.map(s => s.region.join(' ')));
  assert.equal(stops.size, 3146);
  for (const special of ['台湾省', '香港特别行政区', '澳门特别行政区', '广东省 东莞市', '广东省 中山市',
                         '河北省 石家庄市 市辖区', '天津市 县 蓟　县', '湖北省 随州市 随县',
                         '河南省 省直辖县级行政区划 济源市', '新疆维吾尔自治区 自治区直辖县级行政区划 五家渠市',
                         '广西壮族自治区 桂林市 荔蒲县', '广西壮族自治区 崇左市 江洲区']) {
    assert.ok(stops.has(special), special);
  }
  const results = check(shown.map(s => s.number), list_date);
  shown.forEach((s, i) => assert_read_back(s, results[i], true));
  assert.ok(shown.some(s => s.sex === 'male') && shown.some(s => s.sex === 'female'));
});

test('every day the lists offer, in common and leap years and at both ends of the years, reads back', async () => {
  // Regions of each kind of stop: a municipality's district and county, a province alone, a prefecture alone,
  // a 市辖区 county, the counties answering to a province, a padded name, and a code reused before 2009.
  const regions = [
    ['北京市', '市辖区', '东城区'], ['天津市', '县', '蓟　县'], ['台湾省'], ['广东省', '东莞市'],
    ['河北省', '石家庄市', '市辖区'], ['湖北省', '省直辖县级行政区划', '仙桃市'],
    ['河南省', '省直辖县级行政区划', '济源市'], ['重庆市', '县', '忠　县'], ['湖北省', '随州市', '随县'],
  ];
  const stops = [];
  for (const year of [1900, 1904, 2000, 2009, 2049]) {
    for (let month = 1; month <= 12; month++) {
      for (let day = 1; day <= 31; day++) {
        stops.push({ region: regions[stops.length % regions.length], date: [year, month, day], sex: stops.length % 2 });
      }
    }
  }
  // Each stop as the change handlers leave the lists, then two numbers from the generate handler.
  const per_stop = await page.evaluate(stops => stops.map(({ region: [province, prefecture, county], date, sex }) => {
    const list = id => document.getElementById(id);
    const pick = (id, text) => {
      const index = Array.from(list(id).options).findIndex(o => o.text === String(text));
      if (index < 0) throw new Error(`${id} offers no ${text}`);
      list(id).selectedIndex = index;
    };
    pick('province', province);
    showselect();
    if (prefecture) { pick('citys2', prefecture); showselect3(); }
    if (county) pick('citys', county);
    pick('years', date[0]);
    pick('months', date[1]);
    pick('days', date[2]);
    document.getElementsByName('sexs')[sex].checked = true;
    pick('nums', 2);
    showID();
    return Array.from(list('showID').children, box => ({
      class_name: box.className, lines: Array.from(box.children, line => line.textContent) }));
  }), stops);
  const shown = [];
  for (const boxes of per_stop) {
    assert.equal(boxes.length, 2);
    shown.push(...boxes.map(read_box));
  }
  const non_dates = shown.filter(s => !is_calendar_date(s.date)).map(s => s.date.join('-'));
  for (const date of ['1900-02-29', '1900-02-30', '1900-02-31', '2000-02-30', '2000-02-31', '2049-04-31',
                      '2009-06-31', '2009-09-31', '2049-11-31']) {
    assert.ok(non_dates.includes(date), date);
  }
  assert.ok(!non_dates.includes('2000-02-29') && !non_dates.includes('1904-02-29'));

  // A holder born long before or after 2009 may have a code that named another division then; names are compared
  // for the codes whose every record in the history is the division the page names.
  const history = history_by_code();
  const results = check(shown.map(s => s.number), past_the_lists);
  let compared = 0;
  shown.forEach((s, i) => {
    const stable = names_one_division(history, s);
    assert_read_back(s, results[i], stable);
    if (stable) compared++;
  });
  // Only the reused code (419001, 义马市 until 1990) and the renamed or abolished ones are spared the names.
  assert.ok(compared > shown.length / 2, `${compared} of ${shown.length} compared by name`);
});

test('numbers made through the form as a user makes them read back too', async () => {
  const fresh = await open_page(browser);
  const shown = [];
  for (const [region, date, sex] of [
    [['广东省', '中山市'], ['2000', '2', '31'], '女'],
    [['香港特别行政区'], ['2049', '12', '31'], '男'],
    [['新疆维吾尔自治区', '自治区直辖县级行政区划', '五家渠市'], ['1900', '1', '1'], '女'],
    [['海南省', '省直辖县级行政区划', '西沙群岛'], ['2009', '9', '9'], '男'],
  ]) {
    await choose(fresh, 'province', region[0]);
    if (region[1]) await choose(fresh, 'citys2', region[1]);
    if (region[2]) await choose(fresh, 'citys', region[2]);
    await choose(fresh, 'years', date[0]);
    await choose(fresh, 'months', date[1]);
    await choose(fresh, 'days', date[2]);
    await fresh.check(`input[name="sexs"][value="${sex === '男' ? 1 : 0}"]`);
    await choose(fresh, 'nums', '10');
    await fresh.click('input[name="Submit"]');
    const boxes = (await result_boxes(fresh)).map(read_box);
    assert.equal(boxes.length, 10);
    for (const box of boxes) assert.deepEqual(box.region, region);
    shown.push(...boxes);
  }
  // Each of these codes has named one division throughout, so names are compared for every number.
  const history = history_by_code();
  assert.ok(shown.every(s => names_one_division(history, s)));
  const results = check(shown.map(s => s.number), past_the_lists);
  shown.forEach((s, i) => assert_read_back(s, results[i], true));
  await fresh.context().close();
});
