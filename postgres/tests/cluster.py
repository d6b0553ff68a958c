"""A PostgreSQL 15 server of a suite's own: a copy of the server's tree with the extension in it, a cluster
made by initdb as an unprivileged user (initdb and postgres refuse root), started and stopped by the suite."""

import os
import pwd
import shutil
import subprocess
import tempfile
from typing import Dict, List, Optional, Sequence

PG_VERSION = "15"
SERVER_LIB = f"/usr/lib/postgresql/{PG_VERSION}"
SERVER_SHARE = f"/usr/share/postgresql/{PG_VERSION}"
# Every call to the server's tools ends within this; a suite never hangs on a server that does not answer.
TOOL_TIMEOUT = 120


def copy_server_tree(root: str) -> None:
    """The server's programs, libraries and share folder under root/usr, as Debian lays them out. The server
    finds its share folder and $libdir relative to its own program, so an extension put into this copy is found
    by this copy alone, and the machine's installation is never touched."""
    shutil.copytree(SERVER_LIB, root + SERVER_LIB, symlinks=True)
    shutil.copytree(SERVER_SHARE, root + SERVER_SHARE, symlinks=True)


def install_extension(root: str, library: str, control: str, scripts: Sequence[str]) -> None:
    """The built extension into a copied tree, where `make install` would put it."""
    shutil.copy(library, os.path.join(root + SERVER_LIB, "lib", os.path.basename(library)))
    for f in [control, *scripts]:
        shutil.copy(f, os.path.join(root + SERVER_SHARE, "extension", os.path.basename(f)))


class Cluster:
    """A cluster in its own folder, of a server tree under `root`, listening on a socket in that folder only."""

    def __init__(self, root: str, settings: Dict[str, str], work: Optional[str] = None) -> None:
        self.bin = os.path.join(root + SERVER_LIB, "bin")
        self.dir = tempfile.mkdtemp(prefix="velunor-pg-", dir=work)
        os.chmod(self.dir, 0o755)
        self.data = os.path.join(self.dir, "data")
        self.socket = os.path.join(self.dir, "socket")
        self.log = os.path.join(self.dir, "server.log")
        os.mkdir(self.socket)
        self.user: Optional[pwd.struct_passwd] = None
        if os.geteuid() == 0:
            # CI runs as root: the cluster is the postgres user's, whom Debian's postgresql-common makes.
            self.user = pwd.getpwnam("postgres")
            for path in [self.dir, self.socket]:
                os.chown(path, self.user.pw_uid, self.user.pw_gid)
        self.settings = settings
        self.started = False

    def as_owner(self, args: List[str]) -> List[str]:
        if self.user is None:
            return args
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}", "--clear-groups", "--", *args]

    def give(self, path: str) -> None:
        """A file the server reads (a key file) made its user's."""
        if self.user is not None:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def run(self, args: List[str], input: Optional[str] = None) -> "subprocess.CompletedProcess[str]":
        env = dict(os.environ, LC_ALL="C.UTF-8", PGTZ="UTC")
        return subprocess.run(self.as_owner(args), capture_output=True, text=True, timeout=TOOL_TIMEOUT, env=env,
                              cwd=self.dir, input=input)

    def start(self) -> None:
        made = self.run([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "postgres", "--auth=trust",
                         "--no-sync", "-E", "UTF8", "--locale=C.UTF-8"])
        if made.returncode != 0:
            raise RuntimeError("initdb failed:\n" + made.stdout + made.stderr)
        lines = [f"listen_addresses = ''", f"unix_socket_directories = '{self.socket}'", "fsync = off",
                 "log_min_messages = warning"]
        lines += [f"{name} = '{value}'" for name, value in self.settings.items()]
        with open(os.path.join(self.data, "postgresql.conf"), "a", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        started = self.run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-l", self.log, "-w", "-t", "60",
                            "start"])
        if started.returncode != 0:
            raise RuntimeError("the server did not start:\n" + started.stdout + started.stderr + self.server_log())
        self.started = True

    def server_log(self) -> str:
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self) -> None:
        if self.started:
            self.run([os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "-w", "-t", "60", "stop"])
            self.started = False
        shutil.rmtree(self.dir, ignore_errors=True)

    def psql(self, sql: str, database: str = "postgres", options: Sequence[str] = ("-At",),
             check: bool = True) -> "subprocess.CompletedProcess[str]":
        """psql as the cluster's superuser, the script on standard input, stopping at its first error."""
        done = self.run([os.path.join(self.bin, "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", self.socket,
                         "-U", "postgres", "-d", database, *options], input=sql)
        if check and done.returncode != 0:
            raise RuntimeError(f"psql failed ({done.returncode}):\n{sql}\n{done.stdout}{done.stderr}")
        return done
