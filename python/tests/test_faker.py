# velunor.faker inside Debian's Faker: the provider's numbers pass check, fit their words and follow Faker's seed.
import datetime

import faker
import pytest

import velunor
import velunor.faker


@pytest.fixture
def fake():
    f = faker.Faker("zh_CN")
    f.add_provider(velunor.faker.Provider)
    f.seed_instance(2024)
    return f


def test_numbers_pass_check_and_fit_their_words(fake):
    for _ in range(200):
        assert velunor.is_valid(fake.resident_id())
        r = velunor.check(fake.resident_id("广东省/深圳市", min_age=18, max_age=30, sex="F"))
        assert r.valid and r.prefecture == "深圳市" and 18 <= r.age <= 30 and r.sex == "female"
        r = velunor.check(fake.resident_id(born=(datetime.date(1990, 1, 1), "1990-01-31"), sex="male"),
                          as_of="2024-06-01")
        assert r.birth_date.strftime("%Y-%m") == "1990-01" and r.sex == "male"
        r = velunor.check(fake.ssn(min_age=40, max_age=41, gender="M"))
        assert r.valid and 40 <= r.age <= 41 and r.sex == "male"


def test_details_and_seeds(fake):
    m = fake.resident(region="110105", as_of="2024-06-01")
    assert m.county == "朝阳区" and velunor.check(m.number, as_of="2024-06-01").birth_date == m.birth_date
    fake.seed_instance(7)
    first = [fake.resident_id(as_of="2024-06-01") for _ in range(50)]
    fake.seed_instance(7)
    assert [fake.resident_id(as_of="2024-06-01") for _ in range(50)] == first
    fake.seed_instance(8)
    assert [fake.resident_id(as_of="2024-06-01") for _ in range(50)] != first
    assert len(set(first)) == 50


def test_bad_words_raise_value_error(fake):
    with pytest.raises(ValueError, match="^region: no division is named 'nowhere'$"):
        fake.resident_id("nowhere")
    with pytest.raises(ValueError, match=r"^sex: x not in \{female,male\}$"):
        fake.resident_id(sex="x")
