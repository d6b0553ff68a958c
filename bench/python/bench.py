#!/usr/bin/python3
"""The velunor wheel beside its Python peers: checks, masks and makes per second, printed, nothing asserted.

Run with the Python of a virtual environment that has the wheel installed and sees Debian's python3-stdnum
and python3-fake-factory (see python/README.md):
    build/python/venv/bin/python bench/python/bench.py [--rounds 5] [--peer-count 20000] [--count 1000000]
Every side gets the same input and the same rounds; the best round of each is shown, wall and CPU time (the
CPU time of all the process's threads).
"""

import argparse
import os
import time

import faker
from stdnum.cn import ric

import velunor
import velunor.faker

AS_OF = "2024-06-01"
KEY = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"  # the benchmark's own, never a real one


def best(rounds, work):
    """The best wall and CPU seconds of `rounds` runs of work()."""
    walls, cpus = [], []
    for _ in range(rounds):
        wall, cpu = time.perf_counter(), time.process_time()
        work()
        walls.append(time.perf_counter() - wall)
        cpus.append(time.process_time() - cpu)
    return min(walls), min(cpus)


def each(function, items):
    """A loop of calls, as a tester's own code makes them; an exception counts as a rejection."""
    accepted = 0
    for item in items:
        try:
            accepted += bool(function(item))
        except Exception:
            pass
    return accepted


def calls(function, count):
    for _ in range(count):
        function()


def show(name, count, seconds, peer=None):
    wall, cpu = seconds
    ratio = f"{peer[1][0] / peer[0] / (wall / count):8.0f}x {peer[2]}" if peer else ""
    print(f"{name:52} {count:>10,} {wall:9.3f} {cpu:9.3f} {count / wall:14,.0f}  {ratio}")
    return count, seconds, name


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5, help="rounds of each side, the best kept (default 5)")
    parser.add_argument("--peer-count", type=int, default=20_000,
                        help="numbers per round where a peer takes part (default 20,000)")
    parser.add_argument("--count", type=int, default=1_000_000, help="numbers of check_many's rounds")
    args = parser.parse_args()
    rounds, few, many = args.rounds, args.peer_count, args.count

    # Valid numbers of today's codes, every 50th given a wrong check character, as velunor-cli's benchmark does.
    def spoil(numbers):
        return [n if i % 50 else n[:17] + ("0" if n[17] != "0" else "1") for i, n in enumerate(numbers)]

    peer_numbers = spoil(velunor.make(few, seed=1, as_of=AS_OF))
    numbers = spoil(velunor.make(many, seed=1, as_of=AS_OF))
    print(f"velunor {velunor.__version__} from {os.path.dirname(velunor.__file__)}; {os.cpu_count()} cores; "
          f"load average {os.getloadavg()[0]:.1f}; best of {rounds} rounds")
    print(f"{'':52} {'numbers':>10} {'wall s':>9} {'CPU s':>9} {'a second':>14}  ratio")

    # Each side through a lambda of its own, as a tester's loop calls it.
    stdnum = show("python3-stdnum cn.ric.is_valid, a loop", few,
                  best(rounds, lambda: each(lambda n: ric.is_valid(n), peer_numbers)))
    print(f"{'':52} (accepts {each(ric.is_valid, peer_numbers):,} of {few:,}; "
          f"velunor {sum(velunor.check_many(peer_numbers, as_of=AS_OF)):,})")
    check = lambda n: velunor.is_valid(n, as_of=AS_OF)  # noqa: E731
    show("velunor.is_valid, a loop", few, best(rounds, lambda: each(check, peer_numbers)), stdnum)

    loop = show("velunor.is_valid, a loop", many, best(rounds, lambda: each(check, numbers)))
    show("velunor.check_many, one thread", many,
         best(rounds, lambda: velunor.check_many(numbers, as_of=AS_OF, threads=1)), loop)
    show("velunor.check_many, all threads (at most 8)", many,
         best(rounds, lambda: velunor.check_many(numbers, as_of=AS_OF)), loop)
    show("velunor.check_many(reasons=True), all threads", many,
         best(rounds, lambda: velunor.check_many(numbers, as_of=AS_OF, reasons=True)), loop)
    show("velunor.check, a loop (a result per number)", few,
         best(rounds, lambda: each(lambda n: velunor.check(n, as_of=AS_OF), peer_numbers)))

    # Masking the same numbers (near misses among them) beside is_valid's loop, with a key of the benchmark's.
    masker = velunor.Masker(key=KEY, as_of=AS_OF)
    pseudonyms = masker.mask_many(numbers)
    show("velunor.is_valid, a loop (beside the masker's)", many, best(rounds, lambda: each(check, numbers)))
    show("velunor.Masker.mask, a loop", many, best(rounds, lambda: each(masker.mask, numbers)))
    show("velunor.Masker.unmask, a loop", many, best(rounds, lambda: each(masker.unmask, pseudonyms)))
    single = velunor.Masker(key=KEY, as_of=AS_OF, threads=1)
    show("velunor.Masker.mask_many, one thread", many, best(rounds, lambda: single.mask_many(numbers)))
    show("velunor.Masker.mask_many, all threads (at most 8)", many, best(rounds, lambda: masker.mask_many(numbers)))
    try:
        import pandas
    except ImportError:
        pandas = None
    if pandas is not None:
        series = pandas.Series(numbers, name="id_number")
        show("velunor.Masker.mask_many, a pandas Series", many, best(rounds, lambda: masker.mask_many(series)))

    fake = faker.Faker("zh_CN")
    fake.seed_instance(1)
    ours = faker.Faker("zh_CN")
    ours.seed_instance(1)
    ours.add_provider(velunor.faker.Provider)
    ssn = show("Faker zh_CN ssn(), a loop", few, best(rounds, lambda: calls(fake.ssn, few)))
    show("velunor.make(count), one call", few, best(rounds, lambda: velunor.make(few, seed=1, as_of=AS_OF)), ssn)
    show("velunor.make(count), one call", many, best(rounds, lambda: velunor.make(many, seed=1, as_of=AS_OF)))
    show("velunor.make(count, kind='foreign-2023'), one call", few,
         best(rounds, lambda: velunor.make(few, kind="foreign-2023", seed=1, as_of=AS_OF)), ssn)
    show("velunor.make(count, invalid=<every fault>), one call", few,
         best(rounds, lambda: velunor.make(few, invalid=",".join(velunor.FAULTS["resident"]), seed=1,
                                           as_of=AS_OF)), ssn)
    show("velunor.make(1), a loop", few, best(rounds, lambda: calls(lambda: velunor.make(1, as_of=AS_OF), few)),
         ssn)
    show("velunor.faker resident_id(), a loop", few,
         best(rounds, lambda: calls(lambda: ours.resident_id(as_of=AS_OF), few)), ssn)
    show("velunor.faker foreigner_id(), a loop", few,
         best(rounds, lambda: calls(lambda: ours.foreigner_id(as_of=AS_OF), few)), ssn)
    show("velunor.faker invalid_resident_id(), a loop", few,
         best(rounds, lambda: calls(lambda: ours.invalid_resident_id(as_of=AS_OF), few)), ssn)
    show("velunor.faker ssn() (Faker's words), a loop", few, best(rounds, lambda: calls(ours.ssn, few)), ssn)


if __name__ == "__main__":
    main()
