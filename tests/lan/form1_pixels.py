"""Where Form1 and its controls stand at a dpi, in pixels, as the core's layout puts them:
a dict of [left, top, width, height] for "client", "Text1", "Command1" and "text2", from
the build's form1_pixels program (SUBNETCHAT_FORM1_PIXELS, else the one beside
SUBNETCHAT_PROGRAM's build)."""

import json
import os
import subprocess

from errors import LanError

HERE = os.path.dirname(os.path.abspath(__file__))


def _program():
    if os.environ.get("SUBNETCHAT_FORM1_PIXELS"):
        return os.environ["SUBNETCHAT_FORM1_PIXELS"]
    chat = os.environ.get("SUBNETCHAT_PROGRAM")
    build = os.path.dirname(chat) if chat else os.path.join(HERE, "..", "..", "build")
    return os.path.join(build, "tests", "form1_pixels")


def form1_pixels(dpi=96):
    program = _program()
    try:
        done = subprocess.run([program, str(dpi)], capture_output=True, text=True, timeout=10, check=True)
    except (OSError, subprocess.SubprocessError) as e:
        raise LanError(f"cannot tell Form1's layout ({program}): {e}")
    return json.loads(done.stdout)
