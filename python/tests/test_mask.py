# Masking: mask format 1's committed table, a Masker's forms (one number, a list, a pandas Series), its key file, its faults (none showing the
# key), and its pickles, which carry the key file's path and never the key, in multiprocessing and on Dask.
import faulthandler
import math
import multiprocessing
import os
import pathlib
import pickle
import warnings

import pytest
from conftest import AS_OF

import velunor

KEY = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
OTHER_KEY = "F0E1D2C3B4A5968778695A4B3C2D1E0F00112233445566778899AABBCCDDEEFF\r\n"


def inputs():
    """Made numbers of every kind, their near misses, and texts that are no number."""
    return [
        *velunor.make(300, seed=1, as_of=AS_OF),
        *velunor.make(100, seed=2, as_of=AS_OF, kind="permit-hk"),
        *velunor.make(100, seed=3, as_of=AS_OF, kind="permit-mo"),
        *velunor.make(100, seed=4, as_of=AS_OF, kind="permit-tw"),
        *velunor.make(100, seed=5, as_of=AS_OF, kind="foreign-2023"),
        *velunor.make(300, seed=6, as_of=AS_OF, invalid="check,date,future,early,region,period,length,character"),
        *velunor.make(100, seed=7, as_of=AS_OF, kind="foreign-2023", invalid="nationality,china,check"),
        "110105491231002", "11010519491231002x", "USA123456789012", "", "N/A", " 11010519491231002X\r",
        "１１０１０５", "电话 010-12345678", "\ud800 110105", "x" * 100_000 + "123",
    ]


@pytest.fixture
def key_file(tmp_path):
    path = tmp_path / "velunor.key"
    path.write_text(KEY)
    path.chmod(0o600)
    return path


# The library's table of pseudonyms for its fixed key (00 01 ... 1f), which every front end gives.
TABLE = [line.split("\t") for line in
         (pathlib.Path(__file__).parents[2] / "idnumber" / "testdata" / "mask-format-1.tsv").read_text().splitlines()
         if line and not line.startswith("#")]


def test_the_pseudonyms_of_mask_format_1s_committed_table_and_their_originals_back():
    assert len(TABLE) > 100
    groups = {}
    for keep, tweak, number, pseudonym in TABLE:
        groups.setdefault((keep, tweak), []).append((number, pseudonym))
    for (keep, tweak), rows in groups.items():
        masker = velunor.Masker(key=KEY, keep=None if keep == "default" else keep, tweak=tweak,
                                allow_small_domain=True, as_of="2027-01-03")
        assert [masker.mask(n) for n, _ in rows] == [p for _, p in rows], (keep, tweak)
        assert masker.mask_many([n for n, _ in rows]) == [p for _, p in rows], (keep, tweak)
        assert masker.unmask_many([p for _, p in rows]) == [n for n, _ in rows], (keep, tweak)


def test_a_maskers_forms_agree_and_unmask_gives_each_input_back(key_file):
    numbers = inputs()
    masker = velunor.Masker(key_file, as_of=AS_OF)
    one = [masker.mask(n) for n in numbers]
    assert [len(p) for p in one[:-2]] == [len(n) for n in numbers[:-2]]
    # A str with a lone surrogate is read with U+FFFD in its place, as check reads it.
    assert [masker.unmask(p) for p in one] == [*numbers[:-2], numbers[-2].replace("\ud800", "\ufffd"), numbers[-1]]
    assert masker.mask_many(numbers) == one
    assert masker.mask_many(tuple(numbers)) == one
    assert masker.mask_many(n for n in numbers) == one
    assert masker.unmask_many(one) == [masker.unmask(p) for p in one]
    big = numbers[:-1] * 30  # many chunks, on several threads and on one
    assert velunor.Masker(key_file, as_of=AS_OF, threads=1).mask_many(big) == one[:-1] * 30
    assert velunor.Masker(key_file, as_of=AS_OF, threads=7).mask_many(big) == one[:-1] * 30
    assert masker.mask_many([]) == []


def test_a_pandas_series_keeps_its_index_name_dtype_and_missing_values(key_file):
    pandas = pytest.importorskip("pandas")
    masker = velunor.Masker(key_file, as_of=AS_OF)
    numbers = inputs()[:50]
    values = [*numbers, None, math.nan]
    series = pandas.Series(values, index=[f"r{i}" for i in range(len(values))], name="id_number")
    masked = masker.mask_many(series)
    assert isinstance(masked, pandas.Series)
    assert list(masked.index) == list(series.index) and masked.name == "id_number" and masked.dtype == series.dtype
    assert masked.tolist()[:50] == masker.mask_many(numbers)
    assert masked.iloc[50] is None and math.isnan(masked.iloc[51])
    assert masker.unmask_many(masked).tolist()[:50] == numbers
    strings = pandas.Series(numbers, dtype="string")
    assert masker.mask_many(strings).dtype == strings.dtype
    assert masker.mask_many(strings).tolist() == masker.mask_many(numbers)
    with pytest.raises(TypeError, match="each value of the Series must be a str or missing, not int"):
        masker.mask_many(pandas.Series([110105194912310021]))
    # A list never needs pandas: the Series path is taken for a Series alone.
    assert masker.mask_many(pandas.Series(numbers).tolist()) == masker.mask_many(numbers)


def test_a_key_files_text_and_bytes_are_the_same_key_in_either_case_and_line_end(key_file, tmp_path):
    numbers = inputs()[:800]
    reference = velunor.Masker(key_file).mask_many(numbers)
    hex_digits = KEY.strip()
    for key in [hex_digits, hex_digits.upper(), hex_digits + "\r\n", (hex_digits + "\n").encode()]:
        assert velunor.Masker(key=key).mask_many(numbers) == reference
    assert velunor.read_key_file(key_file) == KEY
    assert velunor.Masker(key=velunor.read_key_file(key_file)).mask_many(numbers) == reference
    assert velunor.Masker(str(key_file)).mask_many(numbers) == reference


def test_a_key_file_others_may_read_draws_a_warning(key_file):
    key_file.chmod(0o640)
    with pytest.warns(UserWarning, match=r"velunor.key: a key file that others than its owner may read \(mode 0640") \
            as warned:
        velunor.read_key_file(key_file)
    assert [w.filename for w in warned] == [__file__]
    with pytest.warns(UserWarning, match="chmod 600 it") as warned:
        velunor.Masker(key_file)
    assert [w.filename for w in warned] == [__file__]  # the warning points at the caller's line
    key_file.chmod(0o600)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        velunor.Masker(key_file)


SECRET = "abcdef0123456789" * 4


@pytest.mark.parametrize("content, message", [
    (SECRET[:63], "key: "),
    (SECRET + "a", "key: "),
    (SECRET + "\n\n", "key: "),
    (SECRET[:63] + "g", "key: "),
    (" " + SECRET, "key: "),
    (SECRET * 1000, "key: "),
])
def test_keys_that_are_no_keys_are_refused_without_the_key(tmp_path, content, message):
    path = tmp_path / "bad.key"
    path.write_text(content)
    path.chmod(0o600)
    for make in (lambda: velunor.Masker(path), lambda: velunor.read_key_file(path),
                 lambda: velunor.Masker(key=content), lambda: velunor.Masker(key=content.encode())):
        with pytest.raises(ValueError) as raised:
            make()
        text = str(raised.value)
        assert message in text
        assert all(SECRET[i:i + 8] not in text for i in range(0, len(SECRET) - 8, 4)), text
    with pytest.raises(ValueError, match=r"bad.key: key: "):
        velunor.read_key_file(path)


@pytest.mark.parametrize("kw, error, message", [
    ({"keep": "province,region"}, ValueError, "keep: at most one of region, prefecture, province"),
    ({"keep": ["county"]}, ValueError, "keep: "),
    ({"keep": ["sex", 1]}, TypeError, "keep: every part must be a str, not int"),
    ({"edition": "1999"}, ValueError, r"^no edition is named '1999' \(known: 2024\)$"),
    ({"keep": "region,date,sex"}, ValueError, r"^keeping region,date,sex leaves a class of only 500 numbers \("),
    ({"as_of": "2024-02-30"}, ValueError, "as_of: not a calendar date"),
    ({"tweak": 7}, TypeError, "tweak must be a str, not int"),
    ({"threads": -1}, ValueError, "threads must be a whole number"),
])
def test_faults_of_the_options_are_refused(key_file, kw, error, message):
    with pytest.raises(error, match=message):
        velunor.Masker(key_file, **kw)


def test_faults_of_the_key_and_the_numbers_are_refused(key_file):
    with pytest.raises(TypeError, match=r"Masker takes one of key_file \(a key file's path\) and key"):
        velunor.Masker()
    with pytest.raises(TypeError, match="Masker takes one of key_file"):
        velunor.Masker(key_file, key=KEY)
    with pytest.raises(TypeError, match="key must be a str or bytes, not int"):
        velunor.Masker(key=7)  # type: ignore[arg-type]
    with pytest.raises(FileNotFoundError):
        velunor.Masker(key_file.parent / "none")
    masker = velunor.Masker(key_file)
    with pytest.raises(TypeError, match="number must be a str, not int"):
        masker.mask(110105194912310021)  # type: ignore[arg-type]
    with pytest.raises(TypeError, match="numbers must be an iterable of str, not a str"):
        masker.mask_many("11010519491231002X")
    with pytest.raises(TypeError, match="each number must be a str, not NoneType"):
        masker.mask_many(["11010519491231002X", None])


def test_the_keeps_edition_and_classes_are_named(key_file):
    kinds = ["resident", "resident-15", "permit-hk", "permit-mo", "permit-tw", "foreign-2023"]
    masker = velunor.Masker(key_file)
    assert list(masker.keeps) == kinds and masker.keeps["resident"] == "province,year,sex"
    assert masker.edition == "2024"
    # A permit has no place and a foreigner's is a province: each kind keeps what it has of the list.
    small = velunor.Masker(key_file, keep=["region", "date", "sex"], allow_small_domain=True)
    assert list(small.keeps.values()) == ["region,date,sex"] * 2 + ["date,sex"] * 3 + ["province,date,sex"]
    classes = velunor.mask_classes()
    assert [c[0] for c in classes] == kinds and classes[0][1] == "province,year,sex"
    assert all(c[2] >= 1_000_000 and c[3] >= c[2] for c in classes), classes
    small_classes = velunor.mask_classes("region,date,sex")
    assert [c[1] for c in small_classes] == list(small.keeps.values()) and small_classes[0][2] == 500


def test_a_pickled_masker_carries_the_key_files_path_never_the_key(key_file, tmp_path):
    numbers = inputs()[:500]
    masker = velunor.Masker(key_file, tweak="orders", keep="province,decade", as_of=AS_OF)
    pickled = pickle.dumps(masker)
    assert KEY.strip().encode() not in pickled and bytes.fromhex(KEY.strip()) not in pickled
    assert str(key_file).encode() in pickled
    assert pickle.loads(pickled).mask_many(numbers) == masker.mask_many(numbers)
    assert "0001020304" not in repr(masker) and str(key_file) in repr(masker)
    # The key is read where the pickle is loaded: a file gone since, or holding another key, is what is read.
    key_file.write_text(OTHER_KEY)
    assert pickle.loads(pickled).mask_many(numbers) == velunor.Masker(key=OTHER_KEY, tweak="orders",
                                                                       keep="province,decade",
                                                                       as_of=AS_OF).mask_many(numbers)
    # The same file and options with the same key give the masker made before; another key, a new one.
    again = pickle.loads(pickled)
    assert pickle.loads(pickled)._core is again._core
    key_file.write_text(KEY)
    assert pickle.loads(pickled)._core is not again._core
    assert pickle.loads(pickled).mask_many(numbers) == masker.mask_many(numbers)
    key_file.unlink()
    with pytest.raises(FileNotFoundError):
        pickle.loads(pickled)
    with pytest.raises(TypeError, match="a Masker made from a key's content does not pickle"):
        pickle.dumps(velunor.Masker(key=KEY))
    # The results are strs, lists and Series, which pickle.
    results = masker.mask_many(numbers)
    assert pickle.loads(pickle.dumps(results)) == results


@pytest.fixture
def bounded():
    """A run of worker processes that hangs ends the suite within two minutes, with every thread's stack."""
    faulthandler.dump_traceback_later(120, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


def test_a_masker_runs_in_worker_processes(key_file, bounded):
    numbers = inputs()[:-1]
    masker = velunor.Masker(key_file, tweak="t", as_of=AS_OF)
    chunks = [numbers[i:i + 200] for i in range(0, len(numbers), 200)]
    # spawn: each worker a new interpreter, which imports velunor and reads the key file itself.
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        done = pool.map_async(masker.mask_many, chunks).get(timeout=60)
    assert [p for part in done for p in part] == masker.mask_many(numbers)


@pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")  # Debian's tornado, in distributed
def test_a_masker_runs_on_a_dask_cluster_of_worker_processes(key_file, bounded):
    distributed = pytest.importorskip("distributed")
    numbers = inputs()[:-1]
    masker = velunor.Masker(key_file, tweak="t", as_of=AS_OF)
    chunks = [numbers[i:i + 200] for i in range(0, len(numbers), 200)]
    with distributed.LocalCluster(processes=True, n_workers=2, threads_per_worker=1, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster, timeout=60) as client:
        futures = client.map(masker.mask_many, chunks, pure=False)
        done = [f.result(timeout=60) for f in futures]
        pids = set(client.run(os.getpid).values())
        # Each worker reads the key file when it loads a masker (workers keep what they loaded, by its pickle's
        # bytes: this one's tweak is new to them): one gone by then fails there.
        another = velunor.Masker(key_file, tweak="another", as_of=AS_OF)
        key_file.unlink()
        with pytest.raises(FileNotFoundError):
            client.submit(another.mask_many, chunks[0], pure=False).result(timeout=60)
    assert [p for part in done for p in part] == masker.mask_many(numbers)
    assert len(pids) == 2 and os.getpid() not in pids
