// velunor-cli in Simplified Chinese: every kind of message (rows, reasons, text rows' words, summaries, errors)
// by --lang or the environment as gettext reads it, with the machine-readable fields and --help in English.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { program, as_of, csv } = require('./run');

// The language variables of this process dropped, so that each run's language is only what it is given.
const quiet = Object.fromEntries(Object.entries(process.env)
  .filter(([name]) => !['LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG'].includes(name)));

function run(args, { env = {}, input, cwd } = {}) {
  const r = spawnSync(program, args, { env: { ...quiet, ...env }, input, cwd, encoding: 'utf8' });
  if (r.error) throw r.error;
  return r;
}

function zh(args, options) {
  return run(['--lang', 'zh-CN', ...args], options);
}

test('text rows: the valid kinds, a 15-digit number, a lowercase x, a code out of use and every invalid form', () => {
  // A line too long to be a number is cut, and said with its length.
  const r = zh(['check', '--as-of', as_of, '--regions', 'known', '11010519491231002X', '110105491231002',
                '11010519491231002x', '810000196001010023', '944392197001010024', '420603199001010018',
                '110105194912310021', '1234', 'USA110085031500', '71000019900101002X', '-'],
               { input: '1'.repeat(5000) + '\n' });
  assert.equal(r.status, 1, r.stderr);
  assert.deepEqual(r.stdout.split('\n'), [
    '11010519491231002X：有效 居民身份证；110105 北京市 朝阳区；出生 1949-12-31，76 岁；女；顺序码 002',
    '110105491231002：有效 居民身份证（15位），即 11010519491231002X；110105 北京市 朝阳区；出生 1949-12-31，76 岁；女；顺序码 002',
    '11010519491231002x：有效 居民身份证；110105 北京市 朝阳区；出生 1949-12-31，76 岁；女；顺序码 002；小写 x 读作 X',
    '810000196001010023：有效 港澳居民居住证（香港）；810000 香港特别行政区；出生 1960-01-01，66 岁；女；顺序码 002',
    '944392197001010024：有效 外国人永久居留身份证；受理地 440000 广东省；国籍 392 JPN 日本 Japan；出生 1970-01-01，56 岁；女；顺序码 002',
    '420603199001010018：有效 居民身份证；420603 湖北省 襄樊市 樊东区（1995 年起停用，后继为 420606）；出生 1990-01-01，36 岁；男；顺序码 001',
    '110105194912310021：无效 居民身份证：校验码错误：1，正确的是 X',
    '1234：无效：长度错误：4 个字符，应为 18 或 15 个',
    'USA110085031500：无效 外国人永久居留身份证（2017年版）：2017 年版外国人永久居留身份证号码：后十二位没有公开的编排规则，无法校验',
    '71000019900101002X：无效 居民身份证：校验码错误：X，正确的是 3；地区码 710000 所属省份不签发号码',
    `${'1'.repeat(32)}…：无效：长度错误：5000 个字符，应为 18 或 15 个`,
    '',
  ]);
});

test('the reasons of a strict region rule, and an argument that names a file', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-cli-lang-'));
  try {
    fs.writeFileSync(path.join(dir, 'ids.txt'), '11010519491231002X\n');
    const r = zh(['check', '--as-of', as_of, '420601200101010014', 'ids.txt'], { cwd: dir });
    assert.equal(r.stdout,
      '420601200101010014：无效 居民身份证：地区码 420601 在 2001 年至 2026 年间不是号码所用的代码；校验码错误：4，正确的是 8\n' +
      'ids.txt：无效：长度错误：7 个字符，应为 18 或 15 个；存在同名文件：用 --input ids.txt 检查其中各行\n');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("a text summary names its counts in Chinese; a table's header and every field stay English", () => {
  const numbers = ['11010519491231002X', '110105194912310021', '1234'];
  const summary = zh(['check', '--as-of', as_of, '--summary', ...numbers]);
  assert.equal(summary.stdout, ['总数 3', '有效 1', '无效 2', '长度错误 1', '非法字符 0', '日期无效 0',
    '出生日期在基准日期之后 0', '地区码无效 0', '校验码错误 1', '出生日期过早 0', '未签发号码的省份 0', '国籍代码无效 0',
    '国籍为中国 0', '无法校验 0', ''].join('\n'));
  const english = run(['check', '--as-of', as_of, '--summary', '--format', 'csv', ...numbers]);
  assert.equal(zh(['check', '--as-of', as_of, '--summary', '--format', 'csv', ...numbers]).stdout, english.stdout);
  assert.match(english.stdout, /^total,valid,invalid,length,/);
  for (const format of ['csv', 'jsonl', 'json']) {
    const args = ['check', '--as-of', as_of, '--format', format, ...numbers];
    assert.equal(zh(args).stdout, run(args).stdout, format);
    const made = ['make', '--as-of', as_of, '--seed', '3', '--count', '4', '--kind', 'foreign-2023', '--format', format];
    assert.equal(zh(made).stdout, run(made).stdout, format);
    const listed = ['regions', '4201', '--format', format];
    assert.equal(zh(listed).stdout, run(listed).stdout, format);
  }
  assert.deepEqual(csv(zh(['check', '--as-of', as_of, '--format', 'csv', '110105194912310021']).stdout)[1]
    .slice(2, 5), ['false', 'resident', 'check_character']);
  // make's text is the numbers alone, the same in every language.
  const made = ['make', '--as-of', as_of, '--seed', '1', '--count', '3'];
  assert.equal(zh(made).stdout, run(made).stdout);
});

test("regions' text lines name the levels in Chinese", () => {
  assert.equal(zh(['regions', '420603']).stdout, '420603  县级  湖北省/襄樊市/樊东区  1984-1994  -> 420606\n');
  assert.equal(zh(['regions', '42']).stdout.split('\n').slice(0, 2).join('\n'),
    '420000  省级  湖北省  1981-\n420100  地级  湖北省/武汉市  1981-  -> 420113[1984]');
});

test("every kind of error is said in Chinese, the parse's own with its pointer to --help", () => {
  // The subcommands as the English message lists them, joined in Chinese.
  const listed = /the subcommands are (.*) \(see/.exec(run(['chek']).stderr)[1];
  const subcommands = listed.replace(/, /g, '、').replace(' and ', ' 和 ');
  const cases = [
    [['check', '--lang', 'fr'], "--lang: 'fr' 不在 {en,zh-CN} 之中"],
    [['chek'], `未知子命令 'chek'：子命令有 ${subcommands}（见 velunor-cli --help）`],
    [['--frob'], "未知选项 '--frob'（见 velunor-cli --help）"],
    // The parse's own, which CLI11 words in English, said again from their parts.
    [['check', '--format', 'xml'], "--format: 'xml' 不在 {csv,json,jsonl,text} 之中（见 velunor-cli check --help）"],
    [['check', '--frob'], '多余的参数：--frob（见 velunor-cli check --help）'],
    [['make', '--count', '1', '--all'], '--count 不能与 --all 同时使用（见 velunor-cli make --help）'],
    [['make', '--count'], '--count：缺少值（N）（见 velunor-cli make --help）'],
    [['corpus'], '需要 --seed（见 velunor-cli corpus --help）'],
    [[], '需要一个子命令（见 velunor-cli --help）'],
    [['check', '--as-of', '2026-02-30', '1'], "--as-of：不是日历上的日期（YYYY-MM-DD）：'2026-02-30'"],
    [['make', '--bom'], '--bom：只有 CSV 输出以字节顺序标记开头（--format csv）'],
    [['check', '--input', 'no-such-file'], "--input：无法打开 'no-such-file'：No such file or directory"],
    [['make', '--sex', 'x'], "--sex: 'x' 不在 {female,male,F,M,女,男} 之中"],
    [['make', '--count', '0'], '--count: 0 不是 1 至 18446744073709551615 之间的整数'],
    [['make', '--region', '朝阳区'], "--region: '朝阳区' 对应 2 个区划：110105 北京市/朝阳区；220104 吉林省/长春市/朝阳区"],
    [['make', '--as-of', as_of, '--region', '110103'], "--region: 在 2024 年使用的代码中，'110103' 没有号码所用的代码"],
    [['make', '--kind', 'permit-hk', '--region', '44'], '--region: permit-hk 号码的地址码总是 810000'],
    [['make', '--as-of', as_of, '--born', '2030', '--region', '44'], '--count 1：没有符合条件的号码：--born 2030 之下没有号码'],
    [['make', '--as-of', as_of, '--count', '501', '--region', '440103', '--born', '1990-05-17', '--sex', 'male'],
     '--count: 501 超过了符合条件的 500 个号码'],
    [['make', '--invalid', 'nationality'], '--invalid: resident 号码不会带有 nationality 错误'],
    [['make', '--age', '30..20'], "--age: 范围的结束早于开始：'30..20'"],
    [['regions', '火星'], "没有与 '火星' 相符的区划"],
  ];
  for (const [args, message] of cases) {
    const r = zh(args);
    assert.notEqual(r.status, 0, args.join(' '));
    assert.equal(r.stderr, `velunor-cli: ${message}\n`, args.join(' '));
  }
  const seeded = zh(['make', '--as-of', as_of, '--verbose', '--count', '1']);
  assert.match(seeded.stderr, /^velunor-cli: 种子 (\d+)（--seed \1 可再次生成这些号码）\n$/);
});

test('--help stays English in every language', () => {
  for (const args of [['--help'], ['check', '--help'], ['make', '--help']]) {
    const english = run(args);
    assert.equal(english.status, 0);
    assert.equal(zh(args).stdout, english.stdout);
    assert.equal(run(args, { env: { LANG: 'zh_CN.UTF-8' } }).stdout, english.stdout);
  }
});

test('--lang takes zh-CN, zh_CN and zh, before or after the subcommand, and en over the environment', () => {
  const chinese = '1234：无效：长度错误：4 个字符，应为 18 或 15 个\n';
  const english = '1234: invalid: wrong length: 4 characters, not 18 or 15\n';
  for (const lang of ['zh-CN', 'zh_CN', 'zh', 'zh_CN.UTF-8'])
    assert.equal(run(['check', '--lang', lang, '1234']).stdout, chinese, lang);
  assert.equal(run(['check', '--lang=zh', '1234']).stdout, chinese);
  assert.equal(run(['--lang', 'zh', 'check', '1234']).stdout, chinese);
  assert.equal(run(['check', '--lang', 'en', '1234'], { env: { LANG: 'zh_CN.UTF-8' } }).stdout, english);
  assert.equal(run(['check', '--lang', 'zh', '1234'], { env: { LC_ALL: 'C' } }).stdout, chinese);
});

test('the environment chooses as gettext reads it, with no locale installed', () => {
  const chinese = '1234：无效：长度错误：4 个字符，应为 18 或 15 个\n';
  const english = '1234: invalid: wrong length: 4 characters, not 18 or 15\n';
  const cases = [
    [{}, english],
    [{ LANG: 'zh_CN.UTF-8' }, chinese],
    [{ LANG: 'zh_TW.UTF-8' }, english],
    [{ LC_MESSAGES: 'zh_CN.UTF-8', LANG: 'en_US.UTF-8' }, chinese],
    [{ LC_ALL: 'en_US.UTF-8', LC_MESSAGES: 'zh_CN.UTF-8', LANG: 'zh_CN.UTF-8' }, english],
    [{ LC_ALL: 'zh_CN.UTF-8', LANG: 'C' }, chinese],
    [{ LANGUAGE: 'zh_CN' }, chinese],
    [{ LANGUAGE: 'fr:zh_CN:en', LANG: 'en_US.UTF-8' }, chinese],
    [{ LANGUAGE: 'en', LANG: 'zh_CN.UTF-8' }, english],
    [{ LANGUAGE: 'zh_CN', LANG: 'C.UTF-8' }, english],
    [{ LANGUAGE: 'zh_CN', LC_ALL: 'C' }, english],
  ];
  for (const [env, expected] of cases)
    assert.equal(run(['check', '1234'], { env }).stdout, expected, JSON.stringify(env));
});

test("scan's, mask's and redact's messages and text summaries in Chinese", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velunor-cli-lang-'));
  try {
    const numbers = path.join(dir, 'numbers.txt');
    fs.writeFileSync(numbers, '11010519491231002X\n');
    const scanned = zh(['scan', '--summary', numbers]);
    assert.deepEqual(scanned.stdout.split('\n').slice(0, 5), ['输入数 1', '字节数 19', '号码数 1', '近似号码数 0',
                                                             '居民身份证 1']);
    assert.match(scanned.stdout, /\n校验码错误 0\n/);
    const key = path.join(dir, 'key');
    fs.writeFileSync(key, 'a'.repeat(64) + '\n', { mode: 0o600 });
    fs.chmodSync(key, 0o600);
    const masked = zh(['mask', '--key-file', key, '--summary', '11010519491231002X', 'N/A']);
    assert.equal(masked.stdout, '总数 2\n已脱敏 1\n近似号码 0\n原样保留 1\n');
    // The counts a terminal is told (`script` gives the run one), after the pseudonyms go elsewhere.
    const told = spawnSync('script', ['-qec', `"${program}" --lang zh mask --key-file "${key}" 11010519491231002X N/A ` +
                                      '110105194912310021 >/dev/null', '/dev/null'], { env: quiet, encoding: 'utf8' });
    assert.match(told.stdout, /velunor-cli: 3 行：1 个已脱敏，1 个近似号码，1 个原样保留/);
    for (const [args, message] of [
      [['mask', '11010519491231002X'],
       'mask 需要密钥：--key-file FILE，或用环境变量 VELUNOR_KEY_FILE 指定文件（velunor-cli mask --new-key FILE 可生成一个）'],
      [['mask', '--key-file', key, '--keep', 'sex,sex', '1'], '--keep: sex 给出了两次'],
      [['mask', '--new-key', key], `--new-key：'${key}' 已存在：密钥文件从不被替换（丢失密钥就是丢失无法还原的数据）；请另选一个名字`],
      [['redact', '--in-place', '-'], '--in-place：标准输入不是可替换的文件'],
      // The small-class refusal, its class's words too, and the options that do not go together.
      [['mask', '--key-file', key, '--keep', 'region,date,sex', '1'],
       '保留 region,date,sex 会留下一个只有 500 个号码的类（resident，区划 110101，1900-01-01，单一性别），' +
       '少于 FF1 所需的 1,000,000 个：请少保留一些，或允许小的定义域'],
      [['mask', '--key-file', key, '--column', '0'], "--column：'0' 不是列：请给出表头行中的名称，或从 1 起的列号"],
      [['mask', '--key-file', key, '--format', 'csv', '1'], '--format：mask 按原样写出输入的各行；只有 --summary 的计数才接受格式'],
      [['redact', '--mask', '--keep-ends', '1,1', '-'], '--keep-ends：星号或 --mask 的假名，二者不可兼得'],
    ]) {
      const r = zh(args);
      assert.notEqual(r.status, 0, args.join(' '));
      assert.equal(r.stderr, `velunor-cli: ${message}\n`, args.join(' '));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
