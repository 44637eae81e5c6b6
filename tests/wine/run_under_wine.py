"""Runs cross-compiled test programs under Wine, one after another, each as it is:
in a private network namespace of their own (loopback only), with a copy of the
prepared prefix and an Xvfb for those that make windows. Exits non-zero when any fails.
Usage: run_under_wine.py PREFIX EXE..."""

import os
import shutil
import subprocess
import sys
import tempfile

WAIT = 300

SCRIPT = r"""
set -u
ip link set lo up
failed=0
for exe in "$@"; do
    echo "== $(basename "$exe") under Wine"
    timeout 240 wine "$exe" || { echo "== $(basename "$exe") FAILED"; failed=1; }
done
timeout 60 wineserver -w
exit "$failed"
"""


def start_xvfb():
    """An X server beside the machine's others, so their lock files keep the numbers apart."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
                             "-dpi", "96"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("run_under_wine: Xvfb did not start")
    return xvfb, ":" + number


def main():
    if os.geteuid() != 0:
        sys.exit("run_under_wine: needs root, to make its own network namespace")
    template, programs = sys.argv[1], sys.argv[2:]
    if not programs:
        sys.exit("run_under_wine: no program given")
    scratch = tempfile.mkdtemp(prefix="subnetchat-wine-core-")
    xvfb, display = start_xvfb()
    try:
        prefix = os.path.join(scratch, "prefix")
        subprocess.run(["cp", "-a", template, prefix], check=True, timeout=WAIT)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=",
                   WINEARCH="win64", DISPLAY=display)
        done = subprocess.run(["unshare", "--net", "sh", "-c", SCRIPT, "sh", *programs], env=env, timeout=WAIT * 2)
        sys.exit(done.returncode)
    finally:
        xvfb.terminate()
        xvfb.wait(30)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
