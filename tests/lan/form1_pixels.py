"""Where Form1 and its controls stand at a dpi, in pixels, as the core's layout puts them
(the form1_pixels program of the build, named by SUBNETCHAT_FORM1_PIXELS): a dict of
[left, top, width, height] for "client", "Text1", "Command1" and "text2"."""

import json
import os
import subprocess

from errors import LanError


def form1_pixels(dpi=96):
    program = os.environ.get("SUBNETCHAT_FORM1_PIXELS")
    if not program:
        raise LanError("SUBNETCHAT_FORM1_PIXELS must name the build's form1_pixels program")
    done = subprocess.run([program, str(dpi)], capture_output=True, text=True, timeout=10, check=True)
    return json.loads(done.stdout)
