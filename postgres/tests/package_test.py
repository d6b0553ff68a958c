#!/usr/bin/python3
"""postgresql-15-velunor's .deb as the build makes it: its fields and files, lintian's verdict, and dpkg's
install into a new root beside postgresql-15, where a server run from that root creates the extension."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from typing import Dict, List

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cluster  # noqa: E402


class Options:
    deb = ""
    version = ""


def run(args: List[str], **env: str) -> "subprocess.CompletedProcess[str]":
    return subprocess.run(args, capture_output=True, text=True, timeout=240, env=dict(os.environ, **env))


def fields(deb: str) -> Dict[str, str]:
    found: Dict[str, str] = {}
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if line and not line[0].isspace():
            name, _, value = line.partition(":")
            found[name] = value.strip()
    return found


def new_root(dir: str, installed: List[str]) -> str:
    """A root for dpkg --root with an empty database in which the packages named are installed as this
    machine has them, so that dpkg checks the .deb's Depends against real versions."""
    admin = os.path.join(dir, "var/lib/dpkg")
    for sub in ["info", "updates", "triggers"]:
        os.makedirs(os.path.join(admin, sub))
    with open(os.path.join(admin, "status"), "w", encoding="utf-8") as f:
        for name in installed:
            f.write(run(["dpkg-query", "-s", name]).stdout.strip() + "\n\n")
    return dir


class Package(unittest.TestCase):
    def test_fields_name_postgresql_15_and_the_libraries_it_links(self) -> None:
        f = fields(Options.deb)
        self.assertEqual(f["Package"], "postgresql-15-velunor")
        self.assertEqual(f["Version"], Options.version)
        self.assertEqual(f["Source"], "velunor")
        self.assertEqual(f["Section"], "database")
        depends = [d.strip().split(" ")[0] for d in f["Depends"].split(",")]
        self.assertEqual(depends[0], "postgresql-15")
        # No libvelunor1: the library is linked in (see the README); dpkg-shlibdeps names the rest.
        self.assertNotIn("libvelunor1", depends)
        for needed in ["libc6", "libstdc++6", "libmbedcrypto7"]:
            self.assertIn(needed, depends)

    def test_holds_the_extension_where_the_server_looks_and_nothing_else(self) -> None:
        listing = run(["dpkg-deb", "-c", Options.deb]).stdout.splitlines()
        files = sorted(line.split()[5] for line in listing if not line.startswith("d"))
        self.assertEqual(files, ["./usr/lib/postgresql/15/lib/velunor.so",
                                 "./usr/share/doc/postgresql-15-velunor/changelog.gz",
                                 "./usr/share/doc/postgresql-15-velunor/copyright",
                                 "./usr/share/postgresql/15/extension/velunor--1.0.sql",
                                 "./usr/share/postgresql/15/extension/velunor.control"])
        for line in listing:
            mode, owner = line.split()[:2]
            self.assertEqual(owner, "root/root", line)
            self.assertIn(mode, ["drwxr-xr-x", "-rw-r--r--"], line)

    def test_lintian_reports_neither_an_error_nor_a_warning(self) -> None:
        with tempfile.TemporaryDirectory() as tmp:
            lint = run(["lintian", "--fail-on", "error,warning", Options.deb], TMPDIR=tmp)
        reports = [line for line in lint.stdout.splitlines() if line[:3] in ("E: ", "W: ")]
        self.assertEqual(reports, [])
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

    def test_installed_beside_postgresql_15_create_extension_works(self) -> None:
        depends = [d.strip().split(" ")[0] for d in fields(Options.deb)["Depends"].split(",")]
        work = tempfile.mkdtemp(prefix="velunor-pg-package-")
        os.chmod(work, 0o755)
        try:
            alone = new_root(os.path.join(work, "alone"), [d for d in depends if d != "postgresql-15"])
            refused = run(["dpkg", f"--root={alone}", "--force-not-root", "-i", Options.deb])
            self.assertNotEqual(refused.returncode, 0, refused.stdout)
            self.assertIn("depends on postgresql-15", refused.stderr)

            root = new_root(os.path.join(work, "root"), depends)
            os.chmod(root, 0o755)
            # postgresql-15's own files, which the root's database says are there; then the package over them.
            cluster.copy_server_tree(root)
            installed = run(["dpkg", f"--root={root}", "--force-not-root", "-i", Options.deb])
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            listed = run(["dpkg-query", f"--admindir={root}/var/lib/dpkg", "-L", "postgresql-15-velunor"]).stdout
            self.assertIn("/usr/lib/postgresql/15/lib/velunor.so", listed.split("\n"))
            key = os.path.join(work, "key")
            with open(key, "w", encoding="ascii") as f:
                f.write("ab" * 32 + "\n")
            server = cluster.Cluster(root, {"shared_preload_libraries": "velunor", "velunor.key_file": key}, work)
            server.give(key)
            try:
                server.start()
                done = server.psql("CREATE EXTENSION velunor;\n"
                                   "SELECT extversion FROM pg_extension WHERE extname = 'velunor';\n"
                                   "SELECT velunor.is_valid(n, '2024-06-01') FROM velunor.make(1, 1, as_of => "
                                   "'2024-06-01') n;\n"
                                   "SELECT velunor.is_valid(velunor.mask('11010519491231002X'));\n"
                                   # The backend runs the package's library, from the root.
                                   "SELECT pg_read_file('/proc/self/maps') LIKE "
                                   f"'% {root}/usr/lib/postgresql/15/lib/velunor.so%';")
                self.assertEqual(done.stdout.split("\n")[:4], ["1.0", "t", "t", "t"], done.stdout)
            finally:
                server.stop()
        finally:
            shutil.rmtree(work, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--deb", required=True)
    parser.add_argument("--version", required=True)
    args, rest = parser.parse_known_args()
    Options.deb, Options.version = args.deb, args.version
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
