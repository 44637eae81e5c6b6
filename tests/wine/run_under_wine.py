"""Runs a cross-compiled test program under Wine as it is: in a private network namespace
of its own (loopback only), with a copy of the prepared prefix and an Xvfb in that
namespace for the windows it makes. Exits with the program's status.
Usage: run_under_wine.py PREFIX EXE [ARGUMENT...]"""

import os
import shutil
import subprocess
import sys
import tempfile

WAIT = 300

# The X server runs in the namespace too: its programs reach it through its abstract
# socket, which no X server elsewhere can take. The socket file in /tmp/.X11-unix is
# no such thing: an X server starting on the same number in another namespace
# replaces it, and -displayfd takes no lock file that would keep others off.
SCRIPT = r"""
set -u
ip link set lo up
display_file=$1
shift
setpriv --pdeathsig TERM -- Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -dpi 96 \
    3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
waited=0
while [ "$(wc -l <"$display_file")" -lt 1 ] && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
number=$(cat "$display_file")
if [ -z "$number" ]; then
    echo "run_under_wine: Xvfb did not start"
    kill "$xvfb" 2>/dev/null
    exit 1
fi
export DISPLAY=":$number"
# No window manager runs here: a window Wine leaves to one waits 2 s, as it goes, for
# a manager to say it is gone. Then the program starts a server and a desktop of its
# own, not those of reg while they are ending.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
timeout 60 wineserver -w
status=0
timeout 400 wine "$@" || status=$?
[ "$status" -ne 124 ] || echo "run_under_wine: $(basename "$1") had not ended after 400 s"
timeout 60 wineserver -w
kill "$xvfb"
wait "$xvfb"
exit "$status"
"""


def main():
    if os.geteuid() != 0:
        sys.exit("run_under_wine: needs root, to make its own network namespace")
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    template, program = sys.argv[1], sys.argv[2:]
    scratch = tempfile.mkdtemp(prefix="subnetchat-wine-test-")
    try:
        prefix = os.path.join(scratch, "prefix")
        subprocess.run(["cp", "-a", template, prefix], check=True, timeout=WAIT)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=",
                   WINEARCH="win64")
        display_file = os.path.join(scratch, "display")
        open(display_file, "w").close()
        done = subprocess.run(["unshare", "--net", "sh", "-c", SCRIPT, "sh", display_file, *program], env=env,
                              timeout=WAIT * 2)
        sys.exit(done.returncode)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
