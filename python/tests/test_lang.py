# The lang option: the library's messages in Simplified Chinese per call (rows' messages, validate's exceptions,
# every function's ValueErrors) and per Maker, as velunor-cli says them; codes, fields and values stay English.
import dataclasses
import subprocess

import pytest
from conftest import AS_OF, cli_path

import velunor

NUMBERS = ["110105194912310021", "1234", "110105199002310021", "USA110085031500", "11010519491231002X"]


@pytest.mark.parametrize("number", NUMBERS)
def test_check_says_its_messages_in_the_language_and_keeps_its_fields(number):
    english = velunor.check(number, as_of=AS_OF)
    chinese = velunor.check(number, as_of=AS_OF, lang="zh-CN")
    assert dataclasses.replace(chinese, messages=english.messages) == english
    assert len(chinese.messages) == len(english.messages)
    # The same messages as velunor-cli's text rows in Chinese.
    text = subprocess.run([cli_path(), "check", "--as-of", AS_OF, "--lang", "zh-CN", number], capture_output=True,
                          text=True).stdout
    for message in chinese.messages:
        assert message in text


def test_the_language_names_and_the_default():
    for lang in ("zh-CN", "zh_CN", "zh"):
        assert velunor.check("1234", as_of=AS_OF, lang=lang).messages == ("长度错误：4 个字符，应为 18 或 15 个",)
    assert velunor.check("1234", as_of=AS_OF).messages == ("wrong length: 4 characters, not 18 or 15",)
    assert velunor.check("1234", as_of=AS_OF, lang="en").messages == ("wrong length: 4 characters, not 18 or 15",)


def test_validate_raises_its_reasons_exception_with_the_message_in_the_language():
    with pytest.raises(velunor.InvalidChecksum) as raised:
        velunor.validate("110105194912310021", as_of=AS_OF, lang="zh-CN")
    assert str(raised.value) == "校验码错误：1，正确的是 X"
    assert raised.value.reasons == ("check_character",)


ZH = {"lang": "zh-CN"}
FAILURES = [
    (lambda: velunor.check("1", as_of=AS_OF, regions="loose", **ZH), "regions: 'loose' 不在 {known,off,strict} 之中"),
    (lambda: velunor.is_valid("1", as_of="2024-02-30", **ZH), "as_of: 不是日历上的日期（YYYY-MM-DD）：'2024-02-30'"),
    (lambda: velunor.check_many(["1"], as_of=AS_OF, regions="loose", **ZH),
     "regions: 'loose' 不在 {known,off,strict} 之中"),
    (lambda: velunor.make(501, region="440103", born="1990-05-17", sex="male", as_of=AS_OF, **ZH),
     "count: 501 超过了符合条件的 500 个号码"),
    (lambda: velunor.make_iter(region="朝阳区", as_of=AS_OF, **ZH),
     "region: '朝阳区' 对应 2 个区划：110105 北京市/朝阳区；220104 吉林省/长春市/朝阳区"),
    (lambda: velunor.make(sex="x", as_of=AS_OF, **ZH), "sex: 'x' 不在 {female,male,F,M,女,男} 之中"),
    (lambda: velunor.regions("1", codes="2010", **ZH), "codes: '2010' 不在 {2009} 之中"),
    (lambda: velunor.Maker(1, as_of=AS_OF, lang="zh-CN").make(region="火星"), "region: 没有名为 '火星' 的区划"),
    (lambda: velunor.check("1", as_of=AS_OF, lang="fr"), "lang: 'fr' not in {en,zh-CN}"),
    (lambda: velunor.make(as_of=AS_OF, lang="zh-TW"), "lang: 'zh-TW' not in {en,zh-CN}"),
]


@pytest.mark.parametrize("call, message", FAILURES)
def test_every_kind_of_call_fails_in_the_language(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


def test_what_a_call_makes_does_not_change_with_the_language():
    words = dict(seed=3, kind="foreign-2023", details=True, as_of=AS_OF)
    assert velunor.make(5, lang="zh-CN", **words) == velunor.make(5, **words)
    assert velunor.regions("4201", lang="zh-CN") == velunor.regions("4201")
    assert velunor.check_many(NUMBERS, as_of=AS_OF, reasons=True, lang="zh-CN") == velunor.check_many(
        NUMBERS, as_of=AS_OF, reasons=True)
