#!/usr/bin/python3
"""The velunor extension's suite against a PostgreSQL 15 server it starts and stops itself: the pgTAP files of
sql/, the rows against velunor-cli's bytes, a parallel plan against one backend, the key kept out of the log,
a backend's memory over many abandoned and failed calls, and the README's PostgreSQL examples."""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from typing import List, Optional, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
import cluster  # noqa: E402
from readme_blocks import SKIP, fenced_blocks  # noqa: E402

AS_OF = "2024-06-01"
# A key of the suite's own; the log and pg_stat_activity must never show it.
KEY = "00112233445566778899aabbccddeeff102132435465768798a9bacbdcedfe0f"


class Options:
    library = ""
    source = ""
    cli = ""
    readme = ""
    work: Optional[str] = None


def cli(*args: str) -> str:
    """velunor-cli's output; check's status 1 only says that some number is not valid."""
    done = subprocess.run([Options.cli, *args], capture_output=True, text=True, timeout=60)
    if done.returncode not in ((0, 1) if args[0] == "check" else (0,)):
        raise AssertionError(f"velunor-cli {' '.join(args)}: {done.stderr}")
    return done.stdout


class Server(unittest.TestCase):
    """One cluster for the whole suite; each test works in a database of its own where it needs one."""

    tree: str
    server: cluster.Cluster
    key_path: str

    @classmethod
    def setUpClass(cls) -> None:
        cls.tree = tempfile.mkdtemp(prefix="velunor-pg-tree-", dir=Options.work)
        os.chmod(cls.tree, 0o755)
        cluster.copy_server_tree(cls.tree)
        scripts = [os.path.join(Options.source, f) for f in sorted(os.listdir(Options.source))
                   if re.fullmatch(r"velunor--[0-9.-]+\.sql", f)]
        cluster.install_extension(cls.tree, Options.library, os.path.join(Options.source, "velunor.control"), scripts)
        key_dir = tempfile.mkdtemp(prefix="velunor-pg-key-", dir=Options.work)
        os.chmod(key_dir, 0o755)
        cls.key_path = os.path.join(key_dir, "velunor.key")
        with open(cls.key_path, "w", encoding="ascii") as f:
            f.write(KEY + "\n")
        os.chmod(cls.key_path, 0o600)
        # Loaded at start, so that the prefix is reserved before any session could set a placeholder of it; every
        # statement logged, so that the key's absence from the log means something.
        cls.server = cluster.Cluster(cls.tree, {"shared_preload_libraries": "velunor",
                                                "velunor.key_file": cls.key_path, "log_statement": "all",
                                                "log_min_messages": "info", "max_worker_processes": "8",
                                                "max_parallel_workers": "4"}, Options.work)
        cls.server.give(cls.key_path)
        cls.server.start()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.server.stop()
        shutil.rmtree(cls.tree, ignore_errors=True)
        shutil.rmtree(os.path.dirname(cls.key_path), ignore_errors=True)

    def database(self, name: str) -> str:
        self.server.psql(f"DROP DATABASE IF EXISTS {name}; CREATE DATABASE {name};")
        self.server.psql("CREATE EXTENSION velunor; CREATE EXTENSION pgtap;", name)
        return name

    def sql(self, query: str, database: str = "postgres") -> str:
        return self.server.psql("SET DateStyle = ISO;\n" + query, database).stdout

    # The pgTAP files, one test each: every "not ok" and a plan not met fail it, with pgTAP's diagnostics.
    def run_tap(self, name: str) -> None:
        database = f"tap_{name}"
        self.server.psql(f"DROP DATABASE IF EXISTS {database}; CREATE DATABASE {database};")
        with open(os.path.join(HERE, "sql", name + ".sql"), encoding="utf-8") as f:
            script = f.read()
        done = self.server.psql(script, database, options=("-At", "-v", f"key_file={self.key_path}"), check=False)
        lines = done.stdout.splitlines()
        plan = next((int(m.group(1)) for line in lines if (m := re.fullmatch(r"1\.\.(\d+)", line))), None)
        passed = [line for line in lines if re.match(r"ok \d+", line)]
        failed = [line for line in lines if re.match(r"not ok \d+", line)]
        report = done.stdout + done.stderr
        self.assertEqual(done.returncode, 0, report)
        self.assertEqual(failed, [], report)
        self.assertIsNotNone(plan, report)
        self.assertEqual(len(passed), plan, report)

    def test_tap_extension(self) -> None:
        self.run_tap("extension")

    def test_tap_values(self) -> None:
        self.run_tap("values")

    def test_tap_hostile(self) -> None:
        self.run_tap("hostile")

    def test_tap_mask(self) -> None:
        self.run_tap("mask")

    # velunor-cli's bytes: the same seed and arguments give the same numbers and rows.
    MAKES = [
        (["--count", "500", "--seed", "42"], "500, 42"),
        (["--count", "300", "--seed", "18446744073709551615", "--region", "广东省/广州市", "--born", "1990..1999",
          "--sex", "female"], "300, 18446744073709551615, region => '广东省/广州市', born => '1990..1999', sex => 'female'"),
        (["--count", "200", "--seed", "7", "--age", "30..40", "--codes", "2009", "--kind", "resident"],
         "200, 7, age => '30..40', codes => '2009', kind => 'resident'"),
        (["--count", "200", "--seed", "9", "--kind", "foreign-2023", "--nationality", "JPN"],
         "200, 9, kind => 'foreign-2023', nationality => 'JPN'"),
        (["--count", "400", "--seed", "11", "--invalid", "check,date,length,region,period,character,future,early"],
         "400, 11, invalid => 'check,date,length,region,period,character,future,early'"),
        (["--count", "100", "--seed", "3", "--kind", "permit-hk", "--codes", "period"],
         "100, 3, kind => 'permit-hk', codes => 'period'"),
    ]

    def test_make_gives_velunor_clis_numbers_and_rows(self) -> None:
        database = self.database("make_rows")
        for args, sql_args in self.MAKES:
            with self.subTest(args=" ".join(args)):
                numbers = cli("make", "--as-of", AS_OF, *args)
                made = self.sql(f"SELECT n FROM velunor.make({sql_args}, as_of => '{AS_OF}') n;", database)
                self.assertEqual(made, numbers)
                rows = cli("make", "--as-of", AS_OF, "--format", "csv", *args)
                header = rows.split("\n", 1)[0].split(",")
                columns = ", ".join(f'"{c}"' for c in header)
                copied = self.sql(f"COPY (SELECT {columns} FROM velunor.make_rows({sql_args}, as_of => '{AS_OF}')) "
                                  "TO STDOUT WITH (FORMAT csv, HEADER);", database)
                self.assertEqual(copied.replace("\r\n", "\n"), rows.replace("\r\n", "\n"))

    def check_inputs(self) -> List[str]:
        made = cli("make", "--as-of", AS_OF, "--count", "300", "--seed", "5", "--invalid",
                   "check,date,future,early,region,period,length,character").split()
        valid = cli("make", "--as-of", AS_OF, "--count", "100", "--seed", "6", "--kind", "foreign-2023").split()
        return made + valid + ["11010519491231002X", "110105491231002", "11010519491231002x", "810000199001010012",
                               "JPN123456789012", "12345", "", "ABCDEFGHIJKLMNOPQR", "11010519491231002X1",
                               "110105 19491231 002X", "710000199001010016"]

    def test_check_gives_velunor_clis_rows(self) -> None:
        inputs = self.check_inputs()
        database = self.database("check_rows")
        self.server.psql("CREATE TABLE input (line int, id_no text);\nCOPY input FROM STDIN;\n" +
                         "".join(f"{i}\t{n}\n" for i, n in enumerate(inputs, 1)) + "\\.\n", database)
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write("".join(n + "\n" for n in inputs))
            f.flush()
            for regions in ["strict", "known", "off"]:
                with self.subTest(regions=regions):
                    # velunor-cli skips blank lines: the empty input's row is compared on its own below.
                    rows = cli("check", "--as-of", AS_OF, "--regions", regions, "--format", "csv", "--input", f.name)
                    header = rows.split("\n", 1)[0].split(",")
                    # Lists as velunor-cli's CSV writes them: joined by ';', an empty one an empty cell; the
                    # input's line, which velunor-cli's rows of --input end with, is the table's.
                    cells = ", ".join(f"nullif(array_to_string(c.{col}, ';'), '') AS {col}" if col in
                                      ("reasons", "notes", "successors") else
                                      "input.line::text AS line" if col == "line" else f"c.{col}::text AS {col}"
                                      for col in header)
                    copied = self.sql(f"COPY (SELECT {cells} FROM input, velunor.check(id_no, '{AS_OF}', "
                                      f"'{regions}') c WHERE id_no <> '' ORDER BY input.line) "
                                      "TO STDOUT WITH (FORMAT csv, HEADER);", database)
                    self.assertEqual(copied.replace("\r\n", "\n"), rows.replace("\r\n", "\n"))
                    lines = cli("check", "--as-of", AS_OF, "--regions", regions, "--format", "jsonl", "--input",
                                f.name).splitlines()
                    jsons = self.sql(f"SELECT velunor.check_jsonb(id_no, '{AS_OF}', '{regions}') || "
                                     "jsonb_build_object('line', line) FROM input "
                                     "WHERE id_no <> '' ORDER BY line;", database).splitlines()
                    self.assertEqual([json.loads(j) for j in jsons], [json.loads(j) for j in lines])
                    valid = self.sql(f"SELECT string_agg(velunor.is_valid(id_no, '{AS_OF}')::text, ',' ORDER BY line) "
                                     "FROM input WHERE id_no <> '';", database).strip()
                    if regions == "strict":
                        self.assertEqual(valid, ",".join(json.loads(j)["valid"] and "true" or "false" for j in lines))

    def test_mask_gives_velunor_clis_pseudonyms(self) -> None:
        # Numbers valid on any day from the as-of date on, near misses and a text of no digit: the pseudonyms do
        # not move with the date, so the server's today and velunor-cli's need not be the same day.
        inputs = (cli("make", "--as-of", AS_OF, "--count", "300", "--seed", "8").split() +
                  cli("make", "--as-of", AS_OF, "--count", "100", "--seed", "9", "--kind", "foreign-2023").split() +
                  cli("make", "--as-of", AS_OF, "--count", "100", "--seed", "10", "--invalid", "check,date").split() +
                  ["no digits", "12-34"])
        database = self.database("mask_cli")
        self.server.psql("CREATE TABLE input (line int, id_no text);\nCOPY input FROM STDIN;\n" +
                         "".join(f"{i}\t{n}\n" for i, n in enumerate(inputs)) + "\\.\n", database)
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
            f.write("".join(n + "\n" for n in inputs))
            f.flush()
            cases: List[Tuple[List[str], str]] = [
                ([], ""), (["--tweak", "users.id_no"], ", tweak => 'users.id_no'"),
                (["--keep", "province,decade"], ", keep => 'province,decade'")]
            for options, sql in cases:
                with self.subTest(options=" ".join(options)):
                    pseudonyms = cli("mask", "--as-of", AS_OF, "--key-file", self.key_path, "--input", f.name,
                                     *options)
                    masked = self.sql(f"SELECT velunor.mask(id_no{sql}) FROM input ORDER BY line;", database)
                    self.assertEqual(masked, pseudonyms)
                    with tempfile.NamedTemporaryFile("w", suffix=".txt") as p:
                        p.write(pseudonyms)
                        p.flush()
                        originals = cli("unmask", "--as-of", AS_OF, "--key-file", self.key_path, "--input", p.name,
                                        *options)
                    back = self.sql(f"SELECT velunor.unmask(velunor.mask(id_no{sql}){sql}) FROM input ORDER BY line;",
                                    database)
                    self.assertEqual(back, originals)
                    self.assertEqual(back, "".join(n + "\n" for n in inputs))

    def test_regions_give_velunor_clis_rows(self) -> None:
        database = self.database("regions_rows")
        for query, codes in [("4401", None), ("广东省/广州市", None), ("11", "2009"), ("眉山", None), ("5114", None)]:
            with self.subTest(query=query, codes=codes):
                args = ["regions", "--as-of", AS_OF, "--format", "csv", query] + (["--codes", codes] if codes else [])
                rows = cli(*args)
                call = f"'{query}', '{AS_OF}'" + (f", '{codes}'" if codes else "")
                copied = self.sql("COPY (SELECT code, province, prefecture, name, level, \"from\", \"until\", "
                                  f"nullif(array_to_string(successors, ';'), '') FROM velunor.regions({call})) "
                                  "TO STDOUT WITH (FORMAT csv, HEADER);", database)
                self.assertEqual(copied.split("\n")[1:], rows.replace("\r\n", "\n").split("\n")[1:])

    def test_parallel_workers_answer_as_one_backend(self) -> None:
        database = self.database("parallel")
        self.server.psql("CREATE TABLE users AS SELECT id, id_no FROM velunor.make(200000, 1, as_of => "
                         f"'{AS_OF}', invalid => NULL) WITH ORDINALITY AS m(id_no, id);\n"
                         "INSERT INTO users SELECT 200000 + id, id_no FROM velunor.make(50000, 2, invalid => 'check', "
                         f"as_of => '{AS_OF}') WITH ORDINALITY AS m(id_no, id);\nANALYZE users;", database)
        query = (f"SELECT count(*) FILTER (WHERE velunor.is_valid(id_no, '{AS_OF}')), "
                 "count(*) FILTER (WHERE velunor.is_valid(id_no)), "
                 "sum(hashtext(velunor.mask(id_no))), sum(hashtext((velunor.check(id_no)).province)) FROM users")
        parallel = ("SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0; "
                    "SET max_parallel_workers_per_gather = 4;\n")
        plan = json.loads(self.sql(parallel + f"EXPLAIN (ANALYZE, FORMAT JSON) {query};", database))

        def launched(node: dict) -> int:  # type: ignore[type-arg]
            return int(node.get("Workers Launched", 0)) + sum(launched(child) for child in node.get("Plans", []))

        self.assertGreater(launched(plan[0]["Plan"]), 0, json.dumps(plan, indent=1))
        one = self.sql("SET max_parallel_workers_per_gather = 0;\n" + query + ";", database)
        many = self.sql(parallel + query + ";", database)
        self.assertEqual(many, one)
        self.assertTrue(one.startswith("200000|200000|"), one)

    def test_the_key_is_in_no_log_and_no_activity(self) -> None:
        database = self.database("key_log")
        # A key file one digit short: its error says why, with none of its digits.
        short = os.path.join(os.path.dirname(self.key_path), "short.key")
        with open(short, "w", encoding="ascii") as f:
            f.write(KEY[:63] + "\n")
        self.server.give(short)
        done = self.server.psql("CREATE TABLE t AS SELECT n FROM velunor.make(1000, 4, as_of => '2024-06-01') n;\n"
                                "SELECT count(velunor.mask(n)) FROM t;\n"
                                "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%velunor.mask%';\n"
                                "\\set ON_ERROR_STOP 0\n"
                                "SELECT velunor.mask(n, keep => 'bogus') FROM t;\n"
                                f"SET velunor.key_file = '{short}';\n"
                                "SELECT velunor.mask(n) FROM t;\n", database, check=False)
        self.assertIn("holds no key", done.stderr)
        activity = self.sql("SELECT string_agg(coalesce(query, ''), ' ') FROM pg_stat_activity;")
        log = self.server.server_log()
        self.assertIn("velunor.mask(n)", log)  # the statements are logged, so the log is the place to look
        for shown in [log, activity, done.stdout + done.stderr]:
            self.assertNotIn(KEY, shown.lower())
            self.assertNotIn(KEY[:16], shown.lower())

    def test_a_placeholder_set_before_the_library_loads_is_not_taken(self) -> None:
        # A server that loads velunor only when a function is first called: a role's SET of the key's setting
        # before then is a placeholder, which the library's loading refuses rather than take as the key file.
        other = cluster.Cluster(self.tree, {}, Options.work)
        try:
            other.start()
            other.psql("CREATE EXTENSION velunor; CREATE ROLE velunor_late LOGIN;\n"
                       "GRANT USAGE ON SCHEMA velunor TO velunor_late;\n"
                       "GRANT EXECUTE ON FUNCTION velunor.mask(text, text, text, text) TO velunor_late;")
            done = other.run([os.path.join(other.bin, "psql"), "-X", "-At", "-h", other.socket, "-U", "velunor_late",
                              "-d", "postgres"],
                             input=f"SET velunor.key_file = '{self.key_path}';\n"
                                   "SELECT velunor.is_valid('11010519491231002X');\n"
                                   "SELECT velunor.mask('11010519491231002X');\n")
            self.assertIn('permission denied to set parameter "velunor.key_file"', done.stderr)
            self.assertIn("need a key, and none is configured", done.stderr)
        finally:
            other.stop()

    def test_a_backend_keeps_its_memory_over_abandoned_and_failed_calls(self) -> None:
        # Each make and listing below is left after its first row, and each failing call ends by an error: all of
        # them hold the library's memory, which only their memory context's callback gives back. Leaked, the
        # rounds would keep hundreds of MB; the bound is far above what a backend's own caches grow by.
        database = self.database("memory")
        rss = "SELECT 'rss ' || substring(pg_read_file('/proc/self/status') FROM 'VmRSS:\\s*(\\d+)');\n"
        work = ("SELECT count((SELECT velunor.make(1000000, g, as_of => '2024-06-01') LIMIT 1)) "
                "FROM generate_series(1, 4000) g;\n"
                "SELECT count((SELECT velunor.make_rows(1000, g, region => '44', as_of => '2024-06-01') LIMIT 1)) "
                "FROM generate_series(1, 4000) g;\n"
                "SELECT count((SELECT velunor.regions(g::text, '2024-06-01') LIMIT 1)) "
                "FROM generate_series(11, 3000) g;\n"
                "\\set ON_ERROR_STOP 0\n" + "SELECT velunor.make(1, 2, region => 'nowhere');\n" * 300 +
                "\\set ON_ERROR_STOP 1\n")
        done = self.server.psql(work + rss + work * 5 + rss, database)
        before, after = [int(line[4:]) for line in done.stdout.splitlines() if line.startswith("rss ")]
        self.assertLess(after - before, 100 * 1024, f"VmRSS grew from {before} kB to {after} kB")

    def test_readme_examples(self) -> None:
        with open(Options.readme, encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("\n## PostgreSQL\n"):]
        section = section[:section.find("\n## ", 1)]
        offset = text[:text.index("\n## PostgreSQL\n")].count("\n") + 1
        blocks = fenced_blocks(section)
        database = self.database("readme")
        self.server.psql("DROP EXTENSION velunor; DROP SCHEMA velunor;", database)
        ran = 0
        for i, block in enumerate(blocks):
            if block.language != "sql":
                continue
            skip = SKIP.match(block.before[-1].strip()) if block.before else None
            if skip:
                print(f"README.md:{offset + block.line}: skipped: {skip.group(1)}")
                continue
            done = self.server.psql(block.body, database, options=("-P", "footer=off"), check=False)
            ran += 1
            self.assertEqual(done.returncode, 0, f"README.md:{offset + block.line}:\n{done.stdout}{done.stderr}")
            shown = blocks[i + 1] if i + 1 < len(blocks) and blocks[i + 1].before == [] else None
            if shown is not None and shown.language == "text":
                # psql pads its lines and ends a table with a blank line; the README shows neither.
                def lines(text: str) -> List[str]:
                    return [line.rstrip() for line in text.rstrip("\n").split("\n")]

                self.assertEqual(lines(done.stdout), lines(shown.body), f"README.md:{offset + block.line}")
        self.assertGreater(ran, 0)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--library", required=True, help="the built velunor.so")
    parser.add_argument("--source", required=True, help="postgres/, with velunor.control and the SQL scripts")
    parser.add_argument("--cli", required=True, help="the built velunor-cli")
    parser.add_argument("--readme", required=True)
    parser.add_argument("--work", help="a folder for the server tree and the cluster, which the server's user must "
                        "reach (default: the system's temporary folder)")
    args, rest = parser.parse_known_args()
    Options.library, Options.source, Options.cli, Options.readme = args.library, args.source, args.cli, args.readme
    if args.work:
        os.makedirs(args.work, exist_ok=True)
        Options.work = args.work
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
