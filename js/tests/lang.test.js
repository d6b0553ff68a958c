// The lang option: the library's messages in Simplified Chinese per call (rows' messages, InvalidNumberError's,
// each kind of call's failures), as velunor-cli says them, with codes, fields and values in English.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const { loaded } = require('./support');

const as_of = '2024-01-01';

test("check's messages in the call's language, and its fields as in English", async () => {
  const v = await loaded();
  const numbers = ['110105194912310021', '1234', '110105199002310021', 'USA110085031500'];
  for (const number of numbers) {
    const english = v.check(number, { asOf: as_of });
    const chinese = v.check(number, { asOf: as_of, lang: 'zh-CN' });
    const { messages: said, ...rest } = chinese;
    const { messages: _, ...english_rest } = english;
    assert.deepEqual(rest, english_rest, number);
    assert.equal(said.length, english.messages.length, number);
    // The same messages as velunor-cli's in Chinese: the JSON rows hold none, its text rows do.
    const cli = spawnSync(process.env.VELUNOR_CLI, ['check', '--as-of', as_of, '--lang', 'zh-CN', number],
                          { encoding: 'utf8' }).stdout;
    for (const message of said) assert.ok(cli.includes(message), `${cli} holds ${message}`);
  }
  assert.deepEqual(v.check('110105199002310021', { asOf: as_of, lang: 'zh' }).messages,
                   ['不是日历上的日期：1990-02-31', '校验码错误：1，正确的是 3']);
  // The last query is kept for the same options: another language is another query, and back again.
  assert.deepEqual(v.check('1234', { asOf: as_of, lang: 'zh_CN' }).messages, ['长度错误：4 个字符，应为 18 或 15 个']);
  assert.deepEqual(v.check('1234', { asOf: as_of }).messages, ['wrong length: 4 characters, not 18 or 15']);
  assert.deepEqual(v.check('1234', { asOf: as_of, lang: 'en' }).messages, ['wrong length: 4 characters, not 18 or 15']);
});

test('validate throws its InvalidNumberError with the message in the language', async () => {
  const v = await loaded();
  assert.throws(() => v.validate('110105194912310021', { asOf: as_of, lang: 'zh-CN' }),
                { name: 'InvalidNumberError', reason: 'check_character', message: '校验码错误：1，正确的是 X' });
  assert.equal(v.validate('11010519491231002X', { asOf: as_of, lang: 'zh-CN' }).sex, 'female');
});

test("every kind of call's failures in the language; a language it has none of refused in English", async () => {
  const v = await loaded();
  const zh = { lang: 'zh-CN' };
  for (const [call, message] of [
    [() => v.check('1', { ...zh, asOf: as_of, regions: 'loose' }), "regions: 'loose' 不在 {known,off,strict} 之中"],
    [() => v.isValid('1', { ...zh, asOf: '2024-02-30' }), "asOf: 不是日历上的日期（YYYY-MM-DD）：'2024-02-30'"],
    [() => v.checkMany(['1'], { ...zh, asOf: as_of, regions: 'loose' }), "regions: 'loose' 不在 {known,off,strict} 之中"],
    [() => v.make({ ...zh, asOf: as_of, count: 501, region: '440103', born: '1990-05-17', sex: 'male' }),
     'count: 501 超过了符合条件的 500 个号码'],
    [() => v.makeIter({ ...zh, asOf: as_of, region: '朝阳区' }),
     "region: '朝阳区' 对应 2 个区划：110105 北京市/朝阳区；220104 吉林省/长春市/朝阳区"],
    [() => v.make({ ...zh, asOf: as_of, sex: 'x' }), "sex: 'x' 不在 {female,male,F,M,女,男} 之中"],
    [() => v.regions('1', { ...zh, codes: '2010' }), "codes: '2010' 不在 {2009} 之中"],
    [() => v.check('1', { asOf: as_of, lang: 'fr' }), "lang: 'fr' not in {en,zh-CN}"],
    [() => v.make({ asOf: as_of, lang: 'zh-TW' }), "lang: 'zh-TW' not in {en,zh-CN}"],
  ])
    assert.throws(call, e => e instanceof Error && e.message === message, message);
  assert.throws(() => v.check('1', { asOf: as_of, lang: {} }), { name: 'TypeError', message: 'lang: a string, not object' });
  // What a call makes does not change with the language.
  const words = { asOf: as_of, seed: 3, count: 5, rows: true, kind: 'foreign-2023' };
  assert.deepEqual(v.make({ ...words, lang: 'zh-CN' }), v.make(words));
  assert.deepEqual(v.regions('4201', { lang: 'zh-CN' }), v.regions('4201'));
});
