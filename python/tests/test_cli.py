# The same answers as velunor-cli: make's numbers for the same seed and words, check's and regions' rows, mask's
# and unmask's bytes for the same key, tweak and keep.
import itertools
import subprocess

import pytest
from conftest import AS_OF, cli_path, run_cli

import velunor


@pytest.mark.parametrize(
    "seed, count, words, options",
    [
        (7, 200, {}, []),
        (0, 50, {"region": "4403"}, ["--region", "4403"]),
        ((1 << 64) - 1, 50, {"region": "广东省/广州市/越秀区"}, ["--region", "广东省/广州市/越秀区"]),
        (123, 100, {"born": "1980..1999-06"}, ["--born", "1980..1999-06"]),
        (5, 100, {"born": 1990, "sex": "female"}, ["--born", "1990", "--sex", "female"]),
        (99, 100, {"age": (18, 65), "sex": "male"}, ["--age", "18..65", "--sex", "male"]),
        (31, 100, {"age": 30, "region": "51"}, ["--age", "30", "--region", "51"]),
        (8, 100, {"codes": "2009"}, ["--codes", "2009"]),
        (9, 100, {"codes": "period", "born": "1985"}, ["--codes", "period", "--born", "1985"]),
        (10, 500, {"region": "110105", "born": "2020-01-01", "sex": "male"},
         ["--region", "110105", "--born", "2020-01-01", "--sex", "male"]),
        (11, 100, {"kind": "permit-hk"}, ["--kind", "permit-hk"]),
        (12, 100, {"kind": "permit-tw", "born": "1960", "sex": "female"},
         ["--kind", "permit-tw", "--born", "1960", "--sex", "female"]),
        (13, 100, {"kind": "foreign-2023"}, ["--kind", "foreign-2023"]),
        (14, 100, {"kind": "foreign-2023", "nationality": "Japan", "region": "广东省"},
         ["--kind", "foreign-2023", "--nationality", "Japan", "--region", "广东省"]),
        (15, 100, {"kind": "foreign-2023", "nationality": "840", "age": (18, 30)},
         ["--kind", "foreign-2023", "--nationality", "840", "--age", "18..30"]),
        (16, 200, {"invalid": "check,date,future,early,region,period,length,character"},
         ["--invalid", "check,date,future,early,region,period,length,character"]),
        ((1 << 64) - 1, 200, {"invalid": ("period", "region"), "region": "4403", "born": "1985"},
         ["--invalid", "period,region", "--region", "4403", "--born", "1985"]),
        (17, 200, {"kind": "foreign-2023", "invalid": ["nationality", "china", "region", "check"]},
         ["--kind", "foreign-2023", "--invalid", "nationality,china,region,check"]),
        (18, 100, {"kind": "permit-mo", "invalid": "date,length,character", "sex": "male"},
         ["--kind", "permit-mo", "--invalid", "date,length,character", "--sex", "male"]),
    ],
)
def test_make_gives_velunor_clis_numbers_and_rows(seed, count, words, options):
    rows = run_cli("make", "--seed", str(seed), "--count", str(count), "--as-of", AS_OF, *options)
    made = velunor.make(count, seed=seed, as_of=AS_OF, details=True, **words)
    assert [m.as_dict() for m in made] == rows
    assert velunor.make(count, seed=seed, as_of=AS_OF, **words) == [r["number"] for r in rows]
    assert [m.as_dict() for m in velunor.make_iter(count, seed=seed, as_of=AS_OF, details=True, **words)] == rows
    assert list(velunor.make_iter(count, seed=seed, as_of=AS_OF, **words)) == [r["number"] for r in rows]


@pytest.mark.parametrize("seed, words, options", [
    (7, {}, []),
    (21, {"kind": "foreign-2023", "invalid": "check,china"}, ["--kind", "foreign-2023", "--invalid", "check,china"]),
])
def test_make_iter_gives_velunor_clis_numbers_for_a_count_no_list_holds(seed, words, options):
    # velunor-cli writes the numbers as it makes them: the first of 10**10 are read and it is stopped.
    count, taken = 10**10, 20_000
    cli = subprocess.Popen([cli_path(), "make", "--seed", str(seed), "--count", str(count), "--as-of", AS_OF,
                            *options], stdout=subprocess.PIPE, text=True)
    try:
        assert cli.stdout is not None
        written = [cli.stdout.readline().rstrip("\n") for _ in range(taken)]
    finally:
        cli.kill()
        cli.wait()
    assert list(itertools.islice(velunor.make_iter(count, seed=seed, as_of=AS_OF, **words), taken)) == written


NUMBERS = [
    "11010519491231002X", "11010519491231002x", "110105491231002", "110103199001010018", "110103201501010013",
    "810000199001010013", "110105202406020012", "110105199002300011", "1101051990010100a1", "11010519900101001",
    "11010519900101001１", "999999199001010014", "", "abc", "11010549123100x", "440303200002290011",
    "119999199001010014", "810000196001010023", "820000199411090770", "830000199412310036", "944392197001010024",
    "CAN440012345678", "can440012345678", "710000199001010023", "21142200000802573X", "944999197001010021",
    "944156197001010028", "986796200901200051", "81000019911224006", "830000183609120774",
]


@pytest.mark.parametrize("rule", ["strict", "known", "off"])
def test_check_gives_velunor_clis_rows(rule):
    rows = run_cli("check", "--as-of", AS_OF, "--regions", rule, *[n for n in NUMBERS if n])
    assert [velunor.check(n, as_of=AS_OF, regions=rule).as_dict() for n in NUMBERS if n] == rows


@pytest.mark.parametrize("args, query, kw", [
    (["1101"], "1101", {}),
    (["广州市"], "广州市", {}),
    (["--as-of", "2000-01-01", "4403"], "4403", {"as_of": "2000-01-01"}),
    (["--codes", "2009", "5101"], "5101", {"codes": "2009"}),
])
def test_regions_gives_velunor_clis_rows(args, query, kw):
    assert [d.as_dict() for d in velunor.regions(query, **kw)] == run_cli("regions", *args)


# Made numbers of every kind, near misses of every fault each kind can carry, and texts that are no number.
MASKED = [
    *velunor.make(400, seed=1, as_of=AS_OF),
    *[n for i, kind in enumerate(("permit-hk", "permit-mo", "permit-tw", "foreign-2023"))
      for n in velunor.make(150, seed=2 + i, as_of=AS_OF, kind=kind)],
    *velunor.make(400, seed=7, as_of=AS_OF, invalid="check,date,future,early,region,period,length,character"),
    *velunor.make(200, seed=8, as_of=AS_OF, kind="permit-hk", invalid="check,date,length,character"),
    *velunor.make(200, seed=9, as_of=AS_OF, kind="foreign-2023",
                  invalid="check,date,region,nationality,china,length,character"),
    "110105491231002", "110105491231002X", "11010519491231002x", "USA123456789012", "", "N/A",
    " 11010519491231002X", "１１０１０５１９４９１２３１００２X", "电话 010-12345678", "110105-19491231-002X", "0" * 40,
]


@pytest.mark.parametrize("options, kw", [
    ([], {}),
    (["--tweak", "orders.customer_id"], {"tweak": "orders.customer_id"}),
    (["--keep", "none"], {"keep": "none"}),
    (["--keep", "province,decade", "--tweak", "订单"], {"keep": ["province", "decade"], "tweak": "订单"}),
    (["--keep", "prefecture,month,sex", "--allow-small-domain"],
     {"keep": "prefecture,month,sex", "allow_small_domain": True}),
    (["--keep", "region,date,sex", "--allow-small-domain"], {"keep": "region,date,sex", "allow_small_domain": True}),
    (["--edition", "2024", "--keep", "sex"], {"edition": 2024, "keep": "sex"}),
])
def test_mask_and_unmask_give_velunor_clis_bytes(tmp_path, options, kw):
    key_file = tmp_path / "key"
    key_file.write_text("8f" * 16 + "0123456789abcdef" * 2 + "\n")
    key_file.chmod(0o600)
    args = ["--key-file", str(key_file), "--as-of", AS_OF, *options]
    text = "".join(n + ("\r\n" if i % 7 == 3 else "\n") for i, n in enumerate(MASKED)) + "11010519491231002X"
    done = subprocess.run([cli_path(), "mask", *args], input=text.encode(), capture_output=True, check=True)
    lines = [line.rstrip(b"\r").decode() for line in done.stdout.split(b"\n")]
    assert len(lines) == len(MASKED) + 1 and lines != [*MASKED, "11010519491231002X"]
    masker = velunor.Masker(key_file, as_of=AS_OF, **kw)
    assert masker.mask_many([*MASKED, "11010519491231002X"]) == lines
    assert [masker.mask(n) for n in [*MASKED, "11010519491231002X"]] == lines
    back = subprocess.run([cli_path(), "unmask", *args], input=done.stdout, capture_output=True, check=True)
    assert back.stdout == text.encode()
    assert masker.unmask_many(lines) == [*MASKED, "11010519491231002X"]


def test_a_small_class_is_refused_in_velunor_clis_words(tmp_path):
    key_file = tmp_path / "key"
    key_file.write_text("8f" * 32 + "\n")
    key_file.chmod(0o600)
    done = subprocess.run([cli_path(), "mask", "--key-file", str(key_file), "--keep", "region,date,sex", "1"],
                          capture_output=True, text=True)
    assert done.returncode == 2
    with pytest.raises(ValueError) as raised:
        velunor.Masker(key_file, keep="region,date,sex")
    assert str(raised.value) == done.stderr.strip().removeprefix("velunor-cli: ")
