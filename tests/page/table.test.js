// The region table as committed (src/assets/citys.js): script framing, counts, codes, names, edition.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { root, src_dir } = require('../support/harness');
const { make_citys } = require('../../tools/make_citys');

const table_path = path.join(src_dir, 'assets', 'citys.js');
const list_path = path.join(root, '..', 'shared', 'data', 'gb2260-stats-200912.tsv');
const bytes = fs.readFileSync(table_path);
const text = bytes.toString('utf8');
const { provinces, citys } = (() => {
  const globals = {};
  vm.runInNewContext(text, globals);
  // Brought over into this realm, so that deep comparisons see ordinary arrays and objects.
  return JSON.parse(JSON.stringify(globals));
})();

// Every province with its groups: header code, header name, county records (and the key where it differs).
const expected_groups = `
110000 北京市: 110100 市辖区 16, 110200 县 2
120000 天津市: 120100 市辖区 13, 120200 县 3
130000 河北省: 130100 石家庄市 24, 130200 唐山市 15, 130300 秦皇岛市 8, 130400 邯郸市 20, 130500 邢台市 20, 130600 保定市 26, 130700 张家口市 18, 130800 承德市 12, 130900 沧州市 17, 131000 廊坊市 11, 131100 衡水市 12
140000 山西省: 140100 太原市 11, 140200 大同市 12, 140300 阳泉市 6, 140400 长治市 14, 140500 晋城市 7, 140600 朔州市 7, 140700 晋中市 12, 140800 运城市 14, 140900 忻州市 15, 141000 临汾市 18, 141100 吕梁市 14
150000 内蒙古自治区: 150100 呼和浩特市 10, 150200 包头市 10, 150300 乌海市 4, 150400 赤峰市 13, 150500 通辽市 9, 150600 鄂尔多斯市 9, 150700 呼伦贝尔市 14, 150800 巴彦淖尔市 8, 150900 乌兰察布市 12, 152200 兴安盟 6, 152500 锡林郭勒盟 12, 152900 阿拉善盟 3
210000 辽宁省: 210100 沈阳市 14, 210200 大连市 11, 210300 鞍山市 8, 210400 抚顺市 8, 210500 本溪市 7, 210600 丹东市 7, 210700 锦州市 8, 210800 营口市 7, 210900 阜新市 8, 211000 辽阳市 8, 211100 盘锦市 5, 211200 铁岭市 8, 211300 朝阳市 8, 211400 葫芦岛市 7
220000 吉林省: 220100 长春市 11, 220200 吉林市 10, 220300 四平市 7, 220400 辽源市 5, 220500 通化市 8, 220600 白山市 7, 220700 松原市 6, 220800 白城市 6, 222400 延边朝鲜族自治州 8
230000 黑龙江省: 230100 哈尔滨市 19, 230200 齐齐哈尔市 17, 230300 鸡西市 10, 230400 鹤岗市 9, 230500 双鸭山市 9, 230600 大庆市 10, 230700 伊春市 18, 230800 佳木斯市 11, 230900 七台河市 5, 231000 牡丹江市 11, 231100 黑河市 7, 231200 绥化市 11, 232700 大兴安岭地区 3
310000 上海市: 310100 市辖区 17, 310200 县 1
320000 江苏省: 320100 南京市 14, 320200 无锡市 9, 320300 徐州市 12, 320400 常州市 8, 320500 苏州市 12, 320600 南通市 9, 320700 连云港市 8, 320800 淮安市 9, 320900 盐城市 10, 321000 扬州市 8, 321100 镇江市 7, 321200 泰州市 7, 321300 宿迁市 6
330000 浙江省: 330100 杭州市 14, 330200 宁波市 12, 330300 温州市 12, 330400 嘉兴市 8, 330500 湖州市 6, 330600 绍兴市 7, 330700 金华市 10, 330800 衢州市 7, 330900 舟山市 5, 331000 台州市 10, 331100 丽水市 10
340000 安徽省: 340100 合肥市 8, 340200 芜湖市 8, 340300 蚌埠市 8, 340400 淮南市 7, 340500 马鞍山市 5, 340600 淮北市 5, 340700 铜陵市 5, 340800 安庆市 12, 341000 黄山市 8, 341100 滁州市 9, 341200 阜阳市 9, 341300 宿州市 6, 341400 巢湖市 6, 341500 六安市 8, 341600 亳州市 5, 341700 池州市 5, 341800 宣城市 8
350000 福建省: 350100 福州市 14, 350200 厦门市 7, 350300 莆田市 6, 350400 三明市 13, 350500 泉州市 13, 350600 漳州市 12, 350700 南平市 11, 350800 龙岩市 8, 350900 宁德市 10
360000 江西省: 360100 南昌市 10, 360200 景德镇市 5, 360300 萍乡市 6, 360400 九江市 13, 360500 新余市 3, 360600 鹰潭市 4, 360700 赣州市 19, 360800 吉安市 14, 360900 宜春市 11, 361000 抚州市 12, 361100 上饶市 13
370000 山东省: 370100 济南市 11, 370200 青岛市 13, 370300 淄博市 9, 370400 枣庄市 7, 370500 东营市 6, 370600 烟台市 13, 370700 潍坊市 13, 370800 济宁市 13, 370900 泰安市 7, 371000 威海市 5, 371100 日照市 5, 371200 莱芜市 3, 371300 临沂市 13, 371400 德州市 12, 371500 聊城市 9, 371600 滨州市 8, 371700 菏泽市 10
410000 河南省: 410100 郑州市 13, 410200 开封市 11, 410300 洛阳市 16, 410400 平顶山市 11, 410500 安阳市 10, 410600 鹤壁市 6, 410700 新乡市 13, 410800 焦作市 11, 410900 濮阳市 7, 411000 许昌市 7, 411100 漯河市 6, 411200 三门峡市 7, 411300 南阳市 14, 411400 商丘市 10, 411500 信阳市 11, 411600 周口市 11, 411700 驻马店市 11, 419000 省直辖县级行政区划 1 key=市辖区
420000 湖北省: 420100 武汉市 14, 420200 黄石市 7, 420300 十堰市 9, 420500 宜昌市 14, 420600 襄樊市 10, 420700 鄂州市 4, 420800 荆门市 6, 420900 孝感市 8, 421000 荆州市 9, 421100 黄冈市 11, 421200 咸宁市 7, 421300 随州市 4, 422800 恩施土家族苗族自治州 8, 429000 省直辖县级行政区划 4
430000 湖南省: 430100 长沙市 10, 430200 株洲市 10, 430300 湘潭市 6, 430400 衡阳市 13, 430500 邵阳市 13, 430600 岳阳市 10, 430700 常德市 10, 430800 张家界市 5, 430900 益阳市 7, 431000 郴州市 12, 431100 永州市 12, 431200 怀化市 13, 431300 娄底市 6, 433100 湘西土家族苗族自治州 8
440000 广东省: 440100 广州市 13, 440200 韶关市 11, 440300 深圳市 7, 440400 珠海市 4, 440500 汕头市 8, 440600 佛山市 6, 440700 江门市 8, 440800 湛江市 10, 440900 茂名市 7, 441200 肇庆市 9, 441300 惠州市 6, 441400 梅州市 9, 441500 汕尾市 5, 441600 河源市 7, 441700 阳江市 5, 441800 清远市 9, 441900 东莞市 0, 442000 中山市 0, 445100 潮州市 4, 445200 揭阳市 6, 445300 云浮市 6
450000 广西壮族自治区: 450100 南宁市 13, 450200 柳州市 11, 450300 桂林市 18, 450400 梧州市 8, 450500 北海市 5, 450600 防城港市 5, 450700 钦州市 5, 450800 贵港市 6, 450900 玉林市 7, 451000 百色市 13, 451100 贺州市 5, 451200 河池市 12, 451300 来宾市 7, 451400 崇左市 8
460000 海南省: 460100 海口市 5, 460200 三亚市 1, 469000 省直辖县级行政区划 19
500000 重庆市: 500100 市辖区 19, 500200 县 21
510000 四川省: 510100 成都市 20, 510300 自贡市 7, 510400 攀枝花市 6, 510500 泸州市 8, 510600 德阳市 7, 510700 绵阳市 10, 510800 广元市 8, 510900 遂宁市 6, 511000 内江市 6, 511100 乐山市 12, 511300 南充市 10, 511400 眉山市 7, 511500 宜宾市 11, 511600 广安市 6, 511700 达州市 8, 511800 雅安市 9, 511900 巴中市 5, 512000 资阳市 5, 513200 阿坝藏族羌族自治州 13, 513300 甘孜藏族自治州 18, 513400 凉山彝族自治州 17
520000 贵州省: 520100 贵阳市 11, 520200 六盘水市 4, 520300 遵义市 15, 520400 安顺市 7, 522200 铜仁地区 10, 522300 黔西南布依族苗族自治州 8, 522400 毕节地区 8, 522600 黔东南苗族侗族自治州 16, 522700 黔南布依族苗族自治州 12
530000 云南省: 530100 昆明市 15, 530300 曲靖市 10, 530400 玉溪市 10, 530500 保山市 6, 530600 昭通市 12, 530700 丽江市 6, 530800 普洱市 11, 530900 临沧市 9, 532300 楚雄彝族自治州 10, 532500 红河哈尼族彝族自治州 13, 532600 文山壮族苗族自治州 8, 532800 西双版纳傣族自治州 3, 532900 大理白族自治州 12, 533100 德宏傣族景颇族自治州 5, 533300 怒江傈僳族自治州 4, 533400 迪庆藏族自治州 3
540000 西藏自治区: 540100 拉萨市 9, 542100 昌都地区 11, 542200 山南地区 12, 542300 日喀则地区 18, 542400 那曲地区 10, 542500 阿里地区 7, 542600 林芝地区 7
610000 陕西省: 610100 西安市 14, 610200 铜川市 5, 610300 宝鸡市 13, 610400 咸阳市 15, 610500 渭南市 12, 610600 延安市 14, 610700 汉中市 12, 610800 榆林市 13, 610900 安康市 11, 611000 商洛市 8
620000 甘肃省: 620100 兰州市 9, 620200 嘉峪关市 1, 620300 金昌市 3, 620400 白银市 6, 620500 天水市 8, 620600 武威市 5, 620700 张掖市 7, 620800 平凉市 8, 620900 酒泉市 8, 621000 庆阳市 9, 621100 定西市 8, 621200 陇南市 10, 622900 临夏回族自治州 8, 623000 甘南藏族自治州 8
630000 青海省: 630100 西宁市 8, 632100 海东地区 6, 632200 海北藏族自治州 4, 632300 黄南藏族自治州 4, 632500 海南藏族自治州 5, 632600 果洛藏族自治州 6, 632700 玉树藏族自治州 6, 632800 海西蒙古族藏族自治州 5
640000 宁夏回族自治区: 640100 银川市 7, 640200 石嘴山市 4, 640300 吴忠市 6, 640400 固原市 6, 640500 中卫市 4
650000 新疆维吾尔自治区: 650100 乌鲁木齐市 9, 650200 克拉玛依市 5, 652100 吐鲁番地区 3, 652200 哈密地区 3, 652300 昌吉回族自治州 7, 652700 博尔塔拉蒙古自治州 3, 652800 巴音郭楞蒙古自治州 9, 652900 阿克苏地区 9, 653000 克孜勒苏柯尔克孜自治州 4, 653100 喀什地区 12, 653200 和田地区 8, 654000 伊犁哈萨克自治州 10, 654200 塔城地区 7, 654300 阿勒泰地区 7, 659000 自治区直辖县级行政区划 4
710000 台湾省:
810000 香港特别行政区:
820000 澳门特别行政区:
`.trim().split('\n').map(line => {
  const [, code, name, rest] = line.match(/^(\d{6}) (\S+):\s*(.*)$/);
  const groups = rest ? rest.split(', ').map(g => {
    const [cityid, cityname, counties, key] = g.split(' ');
    return { cityid, cityname, counties: Number(counties), key: key ? key.slice(4) : cityname };
  }) : [];
  return { code, name, groups };
});

const members = group => Object.keys(group);
const records_of = group => Object.values(group)[0];

// Every record in document order, with its level and its group's header (for counties).
function all_records() {
  const out = [];
  for (const name of provinces) {
    const [province, ...groups] = citys[name];
    out.push({ level: 'province', record: province, province: name });
    for (const group of groups) {
      const [header, ...counties] = records_of(group);
      out.push({ level: 'header', record: header, province: name });
      for (const county of counties) out.push({ level: 'county', record: county, province: name, header });
    }
  }
  return out;
}

test('the script is the two declarations in compact JSON, 162,272 bytes, with no escape', () => {
  assert.equal(bytes.length, 162272);
  assert.notEqual(bytes[0], 0xef, 'no byte-order mark');
  assert.ok(Buffer.from(text, 'utf8').equals(bytes), 'valid UTF-8');
  const framed = text.match(/^var provinces=(\[[^\r\n]*\]);\r\n\r\nvar citys=(\{[^\r\n]*\});$/);
  assert.ok(framed, 'framing');
  assert.ok(!text.includes('\\'));
  for (const json of framed.slice(1)) assert.equal(JSON.stringify(JSON.parse(json)), json);
});

test('provinces, groups and county records match the table, count for count', () => {
  assert.deepEqual(provinces, expected_groups.map(p => p.name));
  assert.deepEqual(Object.keys(citys), provinces);
  for (const p of expected_groups) {
    const [province, ...groups] = citys[p.name];
    assert.deepEqual(province, { cityid: p.code, cityname: p.name });
    const actual = groups.map(g => {
      assert.equal(members(g).length, 1, p.name);
      const [header, ...counties] = records_of(g);
      return { cityid: header.cityid, cityname: header.cityname, counties: counties.length, key: members(g)[0] };
    });
    assert.deepEqual(actual, p.groups, p.name);
  }
  const levels = all_records().map(r => r.level);
  const count_of = level => levels.filter(l => l === level).length;
  assert.deepEqual([count_of('province'), count_of('header'), count_of('county')], [34, 345, 3141]);
  assert.equal(levels.length, 3520);
  for (const { record } of all_records()) assert.deepEqual(Object.keys(record), ['cityid', 'cityname']);
});

test('codes rise strictly in document order and have the shape of their level', () => {
  let last = '';
  for (const { level, record: { cityid }, province, header } of all_records()) {
    assert.ok(cityid > last, `${cityid} after ${last}`);
    last = cityid;
    const pp = citys[province][0].cityid.slice(0, 2);
    if (level === 'province') assert.match(cityid, /^\d\d0000$/);
    if (level === 'header') {
      assert.match(cityid, /^\d{6}$/);
      assert.equal(cityid.slice(0, 2), pp);
      const cc = Number(cityid.slice(2, 4));
      assert.ok(((cc >= 1 && cc <= 53) || cc === 90) && cityid.endsWith('00'), cityid);
    }
    if (level === 'county') {
      assert.match(cityid, /^\d{6}$/);
      assert.equal(cityid.slice(0, 4), header.cityid.slice(0, 4));
      assert.ok(!cityid.endsWith('00'), cityid);
    }
  }
});

test('names: ideographs only, U+3000 in the padded two-character counties alone, 市辖区 where it belongs', () => {
  const records = all_records();
  const padded = [];
  for (const { level, record: { cityid, cityname } } of records) {
    assert.ok([...cityname].length >= 1 && [...cityname].length <= 15, cityid);
    assert.match(cityname, level === 'county' ? /^[\u4e00-\u9fff\u3000]+$/u : /^[\u4e00-\u9fff]+$/u, cityid);
    if (cityname.includes('\u3000')) {
      assert.match(cityname, /^[\u4e00-\u9fff]\u3000[县区]$/u, cityid);
      padded.push(cityname);
    }
  }
  assert.equal(padded.length, 124);
  assert.equal(padded.filter(n => n.endsWith('县')).length, 111);
  const counties = records.filter(r => r.level === 'county');
  assert.deepEqual(counties.filter(r => [...r.record.cityname].length === 2 && /[县区]$/.test(r.record.cityname))
                     .map(r => r.record), [{ cityid: '421321', cityname: '随县' }]);
  assert.equal(new Set(counties.map(r => r.record.cityname)).size, 2817);

  // 市辖区 opens every group whose header ends in 市, with code header + 01, and stands nowhere else.
  const districts = counties.filter(r => r.record.cityname === '市辖区');
  assert.equal(districts.length, 280);
  for (const r of districts) {
    assert.ok(r.header.cityname.endsWith('市'), r.record.cityid);
    assert.equal(r.record.cityid, r.header.cityid.slice(0, 4) + '01');
  }
  const city_groups = records.filter(r => r.level === 'header' && r.record.cityname.endsWith('市')).map(r => r.record.cityid);
  const opened = new Set(districts.map(r => r.header.cityid));
  assert.deepEqual(city_groups.filter(c => !opened.has(c)), ['441900', '442000', '520200']);
  assert.deepEqual(records_of(citys['贵州省'][2])[1], { cityid: '520201', cityname: '钟山区' });

  // Header names: how they end, and unique within each province.
  const headers = records.filter(r => r.level === 'header').map(r => r.record.cityname);
  const endings = { 市: 0, 自治州: 0, 地区: 0, 盟: 0, 市辖区: 0, 县: 0, 省直辖县级行政区划: 0, 自治区直辖县级行政区划: 0 };
  for (const name of headers) {
    const kind = ['市辖区', '县', '省直辖县级行政区划', '自治区直辖县级行政区划'].includes(name) ? name
      : ['市', '自治州', '地区', '盟'].find(end => name.endsWith(end));
    endings[kind]++;
  }
  assert.deepEqual(endings, { 市: 283, 自治州: 30, 地区: 17, 盟: 3, 市辖区: 4, 县: 4, 省直辖县级行政区划: 3,
                              自治区直辖县级行政区划: 1 });
  for (const name of provinces) {
    const names = citys[name].slice(1).map(g => records_of(g)[0].cityname);
    assert.equal(new Set(names).size, names.length, name);
    if (names.length) assert.ok(records_of(citys[name][1]).length > 1, `${name}: first group has counties`);
  }
});

// Records that mark the edition of the code list: [province, code, name] each present in that province.
const edition_records = [
  ['北京市', '110103', '崇文区'], ['北京市', '110104', '宣武区'], ['天津市', '120116', '滨海新区'],
  ['上海市', '310103', '卢湾区'], ['上海市', '310108', '闸北区'],
  ['重庆市', '500110', '万盛区'], ['重庆市', '500111', '双桥区'], ['重庆市', '500222', '綦江县'],
  ['重庆市', '500225', '大足县'], ['安徽省', '341400', '巢湖市'], ['湖北省', '420600', '襄樊市'],
  ['湖北省', '421321', '随县'], ['云南省', '530800', '普洱市'], ['贵州省', '522200', '铜仁地区'],
  ['贵州省', '522400', '毕节地区'], ['青海省', '632100', '海东地区'], ['新疆维吾尔自治区', '652100', '吐鲁番地区'],
  ['新疆维吾尔自治区', '652200', '哈密地区'], ['新疆维吾尔自治区', '659004', '五家渠市'],
];

test('the rows that identify the edition of the code list', () => {
  const in_province = name => citys[name].slice(1).flatMap(records_of);
  for (const [province, cityid, cityname] of edition_records) {
    assert.ok(in_province(province).some(r => r.cityid === cityid && r.cityname === cityname), `${province} ${cityid}`);
  }
  const codes = (province, i) => records_of(citys[province][i]).slice(1).map(r => r.cityid);
  assert.deepEqual(codes('天津市', 1), ['120101', '120102', '120103', '120104', '120105', '120106',
                                        '120110', '120111', '120112', '120113', '120114', '120115', '120116']);
  const shanghai = codes('上海市', 1);
  assert.equal(shanghai[shanghai.indexOf('310118') + 1], '310120');
  assert.deepEqual(records_of(citys['上海市'][2]).slice(1), [{ cityid: '310230', cityname: '崇明县' }]);
  assert.deepEqual(citys['西藏自治区'].slice(1).map(g => records_of(g)[0].cityid),
                   ['540100', '542100', '542200', '542300', '542400', '542500', '542600']);
  assert.deepEqual(records_of(citys['海南省'][3]).slice(-3).map(r => r.cityname),
                   ['西沙群岛', '南沙群岛', '中沙群岛的岛礁及其海域']);
  assert.deepEqual(codes('新疆维吾尔自治区', 15), ['659001', '659002', '659003', '659004']);
});

test('regenerating from the code list gives the committed bytes',
     { skip: !fs.existsSync(list_path) && `no code list at ${list_path}` }, () => {
  assert.ok(Buffer.from(make_citys(fs.readFileSync(list_path, 'utf8')), 'utf8').equals(bytes));
});

// Malformed lists the generator refuses, rather than writing a wrong table.
const header = 'Source\tRevision\tCode\tName\n';
const bad_lists = [
  ['a different header', 'Code\tName\n110000\t北京市\n', /header/],
  ['a short row', header + 'stats\t200912\t110000\n', /columns/],
  ['a code that is not six digits', header + 'stats\t200912\t11000\t北京市\n', /bad code/],
  ['a name with ASCII', header + 'stats\t200912\t110000\tBeijing\n', /bad name/],
  ['codes out of order', header + 'stats\t200912\t120000\t天津市\nstats\t200912\t110000\t北京市\n', /rise/],
  ['a county before any group', header + 'stats\t200912\t110000\t北京市\nstats\t200912\t110101\t东城区\n', /outside/],
  ['a group of another province', header + 'stats\t200912\t110000\t北京市\nstats\t200912\t120100\t市辖区\n', /outside/],
];

test('the generator refuses malformed lists and pads names on a small list', () => {
  for (const [label, list, message] of bad_lists) assert.throws(() => make_citys(list), message, label);
  const small = header + ['110000\t北京市', '110100\t市辖区', '110101\t东城区', '110200\t县', '110221\t蓟县']
    .map(r => `stats\t200912\t${r}`).join('\r\n') + '\r\n';
  assert.equal(make_citys(small),
    'var provinces=["北京市"];\r\n\r\nvar citys={"北京市":[{"cityid":"110000","cityname":"北京市"},' +
    '{"市辖区":[{"cityid":"110100","cityname":"市辖区"},{"cityid":"110101","cityname":"东城区"}]},' +
    '{"县":[{"cityid":"110200","cityname":"县"},{"cityid":"110221","cityname":"蓟　县"}]}]};');
});
