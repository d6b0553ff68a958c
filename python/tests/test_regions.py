# regions: the history by code prefix, name or path, those in use on a date, and the 2009 list.
import pytest

import velunor


def test_a_code_prefix_lists_the_history_in_code_order():
    found = velunor.regions("1101")
    codes = [d.code for d in found]
    assert codes == sorted(codes) and all(c.startswith("1101") for c in codes)
    chongwen = next(d for d in found if d.code == "110103")
    assert (chongwen.name, chongwen.level, chongwen.from_, chongwen.until, chongwen.successors) == (
        "崇文区", "county", 1981, 2010, ("110101",))
    assert chongwen.as_dict()["from"] == 1981 and "from_" not in chongwen.as_dict()


@pytest.mark.parametrize("query", ["朝阳区", "北京市/朝阳区"])
def test_a_name_or_a_path_names_divisions(query):
    found = velunor.regions(query)
    assert found and all(d.name == "朝阳区" for d in found)
    assert ("110105" in [d.code for d in found]) and (
        query == "朝阳区" or all(d.province == "北京市" for d in found))


def test_as_of_keeps_those_in_use_that_year():
    in_2024 = velunor.regions("1101", as_of="2024-01-01")
    assert "110103" not in [d.code for d in in_2024] and "110101" in [d.code for d in in_2024]
    assert "110103" in [d.code for d in velunor.regions("1101", as_of="2009-06-01")]


def test_the_2009_list():
    listed = velunor.regions(codes="2009")
    assert len(listed) > 3000 and all(d.from_ is None and d.until is None for d in listed)
    assert "110103" in [d.code for d in listed]
    province = next(d for d in listed if d.code == "110000")
    assert (province.level, province.prefecture, province.name) == ("province", None, "北京市")
