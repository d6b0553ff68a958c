// The generator form in Chromium: list filling, the cascading region lists, generating, the contact toggle.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { launch, open_page, choose, list_state, result_boxes, generate, mod11_2_valid } = require('../support/harness');

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser?.close());

const id_of = box => box.lines[3].slice('身 份 证： '.length);
const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => String(from + i));

test('loading fills the lists, checks 男 and leaves the region lists at their placeholders', async () => {
  const page = await open_page(browser);
  const province = await list_state(page, 'province');
  assert.deepEqual(province.options[0], ['选择省', '']);
  assert.equal(province.options.length, 35);
  assert.deepEqual(province.options[1], ['北京市', '110000']);
  assert.deepEqual(province.options[34], ['澳门特别行政区', '820000']);
  assert.equal(province.selected, '选择省');
  assert.deepEqual(await list_state(page, 'citys2'), { options: [['选择城市', '']], selected: '选择城市' });
  assert.deepEqual(await list_state(page, 'citys'), { options: [['相关地区', '']], selected: '相关地区' });
  for (const [id, from, to] of [['years', 1900, 2049], ['months', 1, 12], ['days', 1, 31], ['nums', 1, 10]]) {
    const state = await list_state(page, id);
    assert.deepEqual(state.options, range(from, to).map(n => [n, n]), id);
    assert.equal(state.selected, String(from), id);
  }
  const radios = await page.evaluate(() =>
    Array.from(document.getElementsByName('sexs'), r => [r.value, r.checked]));
  assert.deepEqual(radios, [['1', true], ['0', false]]);
  assert.deepEqual(page.errors, []);
});

test('generating without a region shows the one alert and leaves the result cell as it was', async () => {
  const page = await open_page(browser);
  assert.deepEqual(await generate(page), []);
  assert.deepEqual(page.alerts, ['请选择城市！']);
  assert.equal(await page.innerHTML('#showID'), '');

  // After a province, the placeholder again empties the lower lists and brings the alert back.
  await choose(page, 'province', '河北省');
  await generate(page);
  const before = await page.innerHTML('#showID');
  assert.notEqual(before, '');
  await choose(page, 'province', '选择省');
  assert.deepEqual((await list_state(page, 'citys2')).options, []);
  assert.deepEqual((await list_state(page, 'citys')).options, []);
  await generate(page);
  assert.deepEqual(page.alerts, ['请选择城市！', '请选择城市！']);
  assert.equal(await page.innerHTML('#showID'), before);
});

// Each path: choices in order as [list, text], then the county list's texts, the code and region text.
const region_paths = [
  { steps: [['province', '河北省']], counties: 24, first_county: '市辖区',
    code: '130101', region: '河北省 石家庄市 市辖区' },
  { steps: [['province', '台湾省']], counties: 0, prefectures: 0, code: '710000', region: '台湾省' },
  { steps: [['province', '澳门特别行政区']], counties: 0, prefectures: 0, code: '820000', region: '澳门特别行政区' },
  { steps: [['province', '广东省'], ['citys2', '东莞市']], counties: 0, code: '441900', region: '广东省 东莞市' },
  { steps: [['province', '河南省'], ['citys2', '省直辖县级行政区划']], counties: 1, first_county: '济源市',
    code: '419001', region: '河南省 省直辖县级行政区划 济源市' },
  { steps: [['province', '湖北省'], ['citys2', '省直辖县级行政区划']], counties: 4, first_county: '仙桃市',
    code: '429004', region: '湖北省 省直辖县级行政区划 仙桃市' },
  { steps: [['province', '天津市'], ['citys2', '县'], ['citys', '蓟　县']], counties: 3, first_county: '宁河县',
    code: '120225', region: '天津市 县 蓟　县' },
  { steps: [['province', '湖北省'], ['citys2', '随州市'], ['citys', '随县']], counties: 4, first_county: '市辖区',
    code: '421321', region: '湖北省 随州市 随县' },
  // A later province replaces everything the earlier one left in the lower lists.
  { steps: [['province', '北京市'], ['citys2', '县'], ['province', '重庆市']], counties: 19, first_county: '万州区',
    prefectures: 2, code: '500101', region: '重庆市 市辖区 万州区' },
];

test('region choices reach the lists, the division code and the region text', async () => {
  const page = await open_page(browser);
  for (const c of region_paths) {
    const label = c.steps.map(s => s[1]).join(' > ');
    for (const [list, text] of c.steps) await choose(page, list, text);
    const prefectures = await list_state(page, 'citys2');
    const counties = await list_state(page, 'citys');
    if (c.prefectures !== undefined) assert.equal(prefectures.options.length, c.prefectures, label);
    assert.equal(counties.options.length, c.counties, label);
    if (c.first_county) assert.equal(counties.options[0][0], c.first_county, label);
    // No placeholder survives a province change, and the header record never becomes a county.
    assert.ok(!prefectures.options.some(([, v]) => v === ''), label);
    assert.ok(!counties.options.some(([, v]) => v.endsWith('00')), label);
    const boxes = await generate(page);
    assert.equal(boxes.length, 1, label);
    assert.equal(boxes[0].lines[2], `发 证 地： ${c.region}`, label);
    assert.equal(id_of(boxes[0]).slice(0, 6), c.code, label);
  }
  assert.deepEqual(page.alerts, []);
});

test('the prefecture list shows the province groups by header name, the first selected', async () => {
  const page = await open_page(browser);
  await choose(page, 'province', '河南省');
  const prefectures = await list_state(page, 'citys2');
  assert.equal(prefectures.options.length, 18);
  assert.deepEqual(prefectures.options[0], ['郑州市', '410100']);
  assert.deepEqual(prefectures.options[17], ['省直辖县级行政区划', '419000']);
  assert.equal(prefectures.selected, '郑州市');
  const counties = await list_state(page, 'citys');
  assert.deepEqual(counties.options.slice(0, 2), [['市辖区', '410101'], ['中原区', '410102']]);
  assert.equal(counties.selected, '市辖区');
});

test('a result box holds the five lines with their exact labels', async () => {
  const page = await open_page(browser);
  await choose(page, 'province', '天津市');
  await choose(page, 'citys2', '县');
  await choose(page, 'citys', '蓟　县');
  await page.selectOption('#years', '2000');
  await page.selectOption('#months', '2');
  await page.selectOption('#days', '31');
  await page.check('input[name="sexs"][value="0"]');
  await page.selectOption('#nums', '3');
  const boxes = await generate(page);
  assert.equal(boxes.length, 3);
  for (const box of boxes) {
    assert.equal(box.class_name, 'box');
    assert.equal(box.lines.length, 5);
    assert.equal(box.lines[0], '性\u3000\u3000别\uff1a 女');
    assert.equal(box.lines[1], '出生日期\uff1a 2000年02月31日');
    assert.equal(box.lines[2], '发 证 地\uff1a 天津市 县 蓟\u3000县');
    assert.match(box.lines[3], /^身 份 证\uff1a 12022520000231[0-2]\d[2468][\dX]$/);
    assert.equal(box.lines[4], '');
  }
  const ids = boxes.map(id_of);
  assert.equal(new Set(ids).size, 3);
  // Nothing but the boxes goes into the cell.
  assert.equal(await page.evaluate(() => document.getElementById('showID').childNodes.length), 3);
});

// Month and day as chosen -> as shown and composed.
const dates = [
  ['1900', '1', '1', '1900年01月01日'],
  ['1987', '9', '9', '1987年09月09日'],
  ['1999', '10', '10', '1999年10月10日'],
  ['2049', '12', '31', '2049年12月31日'],
  ['2001', '2', '29', '2001年02月29日'],
];

test('month and day are written in two-digit form in the box and the number', async () => {
  const page = await open_page(browser);
  await choose(page, 'province', '北京市');
  for (const [year, month, day, shown] of dates) {
    await page.selectOption('#years', year);
    await page.selectOption('#months', month);
    await page.selectOption('#days', day);
    const [box] = await generate(page);
    assert.equal(box.lines[1], `出生日期： ${shown}`);
    assert.equal(id_of(box).slice(6, 14), shown.replace(/\D/g, ''));
  }
});

test('ten numbers per press, each press replacing the last, all valid for the chosen sex', async () => {
  const page = await open_page(browser);
  await choose(page, 'province', '广东省');
  await page.selectOption('#nums', '10');
  for (const [radio, sex, parity] of [['1', '男', 1], ['0', '女', 0], ['1', '男', 1]]) {
    await page.check(`input[name="sexs"][value="${radio}"]`);
    const boxes = await generate(page);
    assert.equal(boxes.length, 10);
    const ids = boxes.map(id_of);
    assert.equal(new Set(ids).size, 10);
    for (const [i, id] of ids.entries()) {
      assert.ok(mod11_2_valid(id), id);
      assert.equal(id.slice(0, 14), '44010119000101');
      assert.ok(Number(id[14]) <= 2, id);
      assert.ok(id[16] !== '0' && id[16] !== '9' && Number(id[16]) % 2 === parity, id);
      assert.equal(boxes[i].lines[0], `性　　别： ${sex}`);
    }
  }
});

test('the contact toggle shows, hides and shows the contact line by its inline opacity', async () => {
  const page = await open_page(browser);
  const state = () => page.evaluate(() => {
    const line = document.getElementById('cos');
    return [line.style.opacity, getComputedStyle(line).opacity, line.getBoundingClientRect().height > 0];
  });
  assert.deepEqual(await state(), ['', '0', true]);
  for (const shown of ['1', '0', '1']) {
    await page.click('span.cosn');
    assert.deepEqual(await state(), [shown, shown, true]);
  }
  assert.equal(await page.evaluate(() => count), 3);
});
