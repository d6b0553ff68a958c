# check_many's threads under hostile use: a list changed by another thread while it runs, threads that cannot
# start, and any count of threads asked for. Each run is a subprocess of its own, so that a crash or an abort
# is seen as its exit status, not as the end of this suite.
import subprocess
import sys

import pytest
from conftest import AS_OF

import velunor

# Another thread clears the list as soon as check_many lets go of the interpreter's lock, freeing the strs
# (some 300,000, a few arenas) that check_many is reading.
CLEARED = f'''
import threading, velunor
numbers = velunor.make(300_000, seed=1, as_of="{AS_OF}")
go = threading.Event()
def clear():
    go.wait()
    numbers.clear()
thread = threading.Thread(target=clear)
thread.start()
go.set()
verdicts = velunor.check_many(numbers, as_of="{AS_OF}", threads=THREADS)
thread.join()
print(len(verdicts), all(verdicts), len(numbers))
'''


@pytest.mark.parametrize("threads", [1, None])
def test_a_list_cleared_by_another_thread_meanwhile_crashes_nothing(threads):
    for _ in range(4):
        done = subprocess.run([sys.executable, "-c", CLEARED.replace("THREADS", repr(threads))],
                              capture_output=True, text=True, timeout=60)
        # The verdicts are of the numbers as they were when check_many was called.
        assert (done.returncode, done.stdout) == (0, "300000 True 0\n"), done.stderr


# The address space limited to what the process has mapped and a little more: the stacks of the threads asked
# for cannot all be mapped (RLIMIT_NPROC would not bite: the suites run as root).
LIMITED = f'''
import resource, velunor
numbers = velunor.make(100_000, seed=1, as_of="{AS_OF}")
numbers[7] = numbers[7][:17] + ("1" if numbers[7][17] == "0" else "0")
with open("/proc/self/status") as status:
    mapped = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (mapped + MARGIN, resource.RLIM_INFINITY))
for threads in (900, 2**31, None):
    verdicts = velunor.check_many(numbers, as_of="{AS_OF}", threads=threads, reasons=True)
    print(threads, verdicts.count(0), verdicts[7])
'''


@pytest.mark.parametrize("margin_mb", [8, 64])
def test_threads_that_cannot_start_leave_the_work_to_those_that_did(margin_mb):
    done = subprocess.run([sys.executable, "-c", LIMITED.replace("MARGIN", str(margin_mb << 20))],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [f"{t} 99999 {int(velunor.Reason.CHECK_CHARACTER)}"
                                        for t in (900, 2**31, None)]


class Number(str):
    pass


def test_any_count_of_threads_gives_the_same_verdicts():
    # Among the numbers, strs that are no plain ASCII or are long, which check_many reads another way.
    odd = ["11010519491231002Y", "", "1" * 18, "1" * 254, "1" * 255, "１" * 18, "11010519491231002\u00d7",
           Number("11010519491231002X"), Number("11010519491231002x")]
    numbers = [*velunor.make(10_000, seed=2, as_of=AS_OF), *odd, *velunor.make(10_000, seed=3, as_of=AS_OF)]
    one = velunor.check_many(numbers, as_of=AS_OF, threads=1, reasons=True)
    R = velunor.Reason
    assert one[10_000:10_003] == [R.CHARACTER, R.LENGTH, R.REGION | R.CHECK_CHARACTER | R.EARLY]
    assert one == [sum(R[c.upper()] for c in velunor.check(n, as_of=AS_OF).reasons) for n in numbers]
    assert one.count(0) == 20_002
    for threads in (2, 7, 300, 2**31, 2**64, None):
        assert velunor.check_many(numbers, as_of=AS_OF, threads=threads, reasons=True) == one
    assert velunor.check_many([], threads=2**40) == []
