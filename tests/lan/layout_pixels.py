"""Where the chat window and its controls stand at a dpi, in pixels, as the core's layout puts them:
a dict of [left, top, width, height] for "client", "inputBox", "sendButton" and "messageList", from
the build's layout_pixels program (SUBNETCHAT_LAYOUT_PIXELS, else the one beside
SUBNETCHAT_PROGRAM's build)."""

import json
import os
import subprocess

from errors import LanError

HERE = os.path.dirname(os.path.abspath(__file__))


def _program():
    if os.environ.get("SUBNETCHAT_LAYOUT_PIXELS"):
        return os.environ["SUBNETCHAT_LAYOUT_PIXELS"]
    chat = os.environ.get("SUBNETCHAT_PROGRAM")
    build = os.path.dirname(chat) if chat else os.path.join(HERE, "..", "..", "build")
    return os.path.join(build, "tests", "layout_pixels")


def layout_pixels(dpi=96):
    program = _program()
    try:
        done = subprocess.run([program, str(dpi)], capture_output=True, text=True, timeout=10, check=True)
    except (OSError, subprocess.SubprocessError) as e:
        raise LanError(f"cannot tell the chat window's layout ({program}): {e}")
    return json.loads(done.stdout)
