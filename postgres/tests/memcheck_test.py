#!/usr/bin/python3
"""The pgTAP files of values and hostile arguments in a single-user backend under Valgrind's memcheck: an invalid
read, write or free, or a jump on an undefined value, in the extension or the library fails the run, as does a
"not ok". (AddressSanitizer's runtime cannot be preloaded into Debian's server: it hangs in bindtextdomain.)"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cluster  # noqa: E402


class Options:
    library = ""
    source = ""


class Memcheck(unittest.TestCase):
    def run_file(self, name: str) -> None:
        tree = tempfile.mkdtemp(prefix="velunor-pg-memcheck-")
        os.chmod(tree, 0o755)
        server = None
        try:
            cluster.copy_server_tree(tree)
            scripts = [os.path.join(Options.source, f) for f in os.listdir(Options.source)
                       if re.fullmatch(r"velunor--[0-9.-]+\.sql", f)]
            cluster.install_extension(tree, Options.library, os.path.join(Options.source, "velunor.control"),
                                      scripts)
            # The server's user reads the suppressions, and may not reach this folder (a clone under /root).
            suppressions = os.path.join(tree, "memcheck.supp")
            shutil.copy(os.path.join(HERE, "memcheck.supp"), suppressions)
            os.chmod(suppressions, 0o644)
            server = cluster.Cluster(tree, {})
            made = server.run([os.path.join(server.bin, "initdb"), "-D", server.data, "-U", "postgres",
                               "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C.UTF-8"])
            self.assertEqual(made.returncode, 0, made.stderr)
            with open(os.path.join(HERE, "sql", name + ".sql"), encoding="utf-8") as f:
                # Single-user mode with -j ends a statement at a semicolon and a blank line.
                script = re.sub(r";\n", ";\n\n", f.read())
            done = server.run(["valgrind", "--error-exitcode=99", "--quiet", "--track-origins=yes",
                               f"--suppressions={suppressions}",
                               os.path.join(server.bin, "postgres"), "--single", "-j", "-D", server.data,
                               "-c", "shared_preload_libraries=velunor", "postgres"], input=script)
            report = done.stdout[-4000:] + done.stderr[-8000:]
            self.assertNotIn("==ERROR SUMMARY", report)
            self.assertEqual(done.returncode, 0, report)
            self.assertNotRegex(done.stdout, r'= "not ok', report)
            self.assertRegex(done.stdout, r'= "ok 1 ', report)
        finally:
            if server is not None:
                server.stop()
            shutil.rmtree(tree, ignore_errors=True)

    def test_values(self) -> None:
        self.run_file("values")

    def test_hostile(self) -> None:
        self.run_file("hostile")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--library", required=True, help="the built velunor.so")
    parser.add_argument("--source", required=True, help="postgres/, with velunor.control and the SQL scripts")
    args, rest = parser.parse_known_args()
    Options.library, Options.source = args.library, args.source
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
