"""Makes the Wine prefix that every Wine test copies, once per test run, inside a
network namespace of its own. Usage: make_prefix.py PREFIX"""

import os
import shutil
import subprocess
import sys

SCRIPT = "ip link set lo up && wineboot -i && wineserver -w"


def main():
    if os.geteuid() != 0:
        sys.exit("make_prefix: needs root, to make its own network namespace")
    prefix = os.path.abspath(sys.argv[1])
    shutil.rmtree(prefix, ignore_errors=True)
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=",
               WINEARCH="win64")
    env.pop("DISPLAY", None)
    subprocess.run(["unshare", "--net", "sh", "-c", SCRIPT], env=env, check=True, timeout=300)
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        sys.exit(f"make_prefix: wineboot made no prefix at {prefix}")


if __name__ == "__main__":
    main()
