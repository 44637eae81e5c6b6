"""Makes the Wine prefix that every Wine test copies, once per test run, inside a
network namespace of its own. Usage: make_prefix.py PREFIX"""

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCRIPT = "ip link set lo up && wineboot -i && wineserver -w"
LOCK_WAIT = 600


def lock_beside(prefix):
    """Holds PREFIX.lock: two test runs on one build set the prefix up one at a time."""
    lock = open(prefix + ".lock", "w")
    deadline = time.monotonic() + LOCK_WAIT
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > deadline:
                sys.exit(f"make_prefix: {prefix} was still being made by another run after {LOCK_WAIT}s")
            time.sleep(0.2)


def main():
    if os.geteuid() != 0:
        sys.exit("make_prefix: needs root, to make its own network namespace")
    prefix = os.path.abspath(sys.argv[1])
    parent = os.path.dirname(prefix)
    os.makedirs(parent, exist_ok=True)
    with lock_beside(prefix):
        # Made aside and then put in place, so that the prefix is never half made for a
        # test copying it.
        fresh = tempfile.mkdtemp(prefix=os.path.basename(prefix) + ".new-", dir=parent)
        try:
            env = dict(os.environ, WINEPREFIX=fresh, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=",
                       WINEARCH="win64")
            env.pop("DISPLAY", None)
            subprocess.run(["unshare", "--net", "sh", "-c", SCRIPT], env=env, check=True, timeout=300)
            if not os.path.isfile(os.path.join(fresh, "system.reg")):
                sys.exit(f"make_prefix: wineboot made no prefix at {fresh}")
            old = fresh + ".old"
            if os.path.lexists(prefix):
                os.rename(prefix, old)
            os.rename(fresh, prefix)
            shutil.rmtree(old, ignore_errors=True)
        finally:
            shutil.rmtree(fresh, ignore_errors=True)


if __name__ == "__main__":
    main()
