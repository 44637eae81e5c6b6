"""Builds the Windows installer from the .wxs that CMake configured, with wixl.
Usage: make_msi.py WXS VERSION PROGRAM.exe LICENSE ICON.ico OUT.msi"""

import math
import os
import subprocess
import sys
import tempfile
import uuid

# Every version of subnetchat shares it: Windows Installer finds the older one by it.
UPGRADE_CODE = uuid.UUID("1d33b4ba-dcdf-4abf-80d4-58b71ff87b71")


def product_code(version):
    """One fixed product code per version: installing the same version twice is then
    the same product, which Windows Installer leaves as it is."""
    return uuid.uuid5(UPGRADE_CODE, version)


def main():
    wxs, version, program, licence, icon, out = sys.argv[1:7]
    parts = version.split(".")
    if not 1 <= len(parts) <= 3 or not all(p.isdigit() for p in parts):
        sys.exit(f"make_msi: {version!r} is not a numeric version such as 0.1.0")
    defines = {
        # What Installed apps shows as the size: the two files installed, in KB.
        "InstalledKilobytes": str(math.ceil((os.path.getsize(program) + os.path.getsize(licence)) / 1024)),
        "ProductVersion": version,
        "ProductCode": str(product_code(version)).upper(),
        "UpgradeCode": str(UPGRADE_CODE).upper(),
    }
    command = ["wixl", "-a", "x64", "-o", os.path.abspath(out)]
    for name, value in defines.items():
        command += ["-D", f"{name}={value}"]
    # wixl takes the files by the names the .wxs gives them, in the folder it runs in.
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryFile() as said:
        for source, name in ((program, "subnetchat.exe"), (licence, "LICENSE.txt"), (icon, "subnetchat.ico")):
            os.symlink(os.path.abspath(source), os.path.join(folder, name))
        done = subprocess.run(command + [os.path.abspath(wxs)], cwd=folder, stdout=said, stderr=subprocess.STDOUT)
        said.seek(0)
        if done.returncode != 0:
            sys.stderr.write(said.read().decode("utf-8", "replace"))
            sys.exit(f"make_msi: wixl failed ({done.returncode})")


if __name__ == "__main__":
    main()
