"""Builds the Windows installer from the .wxs that CMake configured, with wixl.
Usage: make_msi.py WXS VERSION PROGRAM.exe LICENSE OUT.msi"""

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
    wxs, version, program, licence, out = sys.argv[1:6]
    parts = version.split(".")
    if not 1 <= len(parts) <= 3 or not all(p.isdigit() for p in parts):
        sys.exit(f"make_msi: {version!r} is not a numeric version such as 0.1.0")
    defines = {
        "ProductVersion": version,
        "ProductCode": str(product_code(version)).upper(),
        "UpgradeCode": str(UPGRADE_CODE).upper(),
        "ProgramFile": os.path.abspath(program),
        "LicenceFile": os.path.abspath(licence),
    }
    command = ["wixl", "-a", "x64", "-o", out]
    for name, value in defines.items():
        command += ["-D", f"{name}={value}"]
    # wixl writes nothing useful on success; on failure its words are the reason.
    with tempfile.TemporaryFile() as said:
        done = subprocess.run(command + [wxs], stdout=said, stderr=subprocess.STDOUT)
        said.seek(0)
        if done.returncode != 0:
            sys.stderr.write(said.read().decode("utf-8", "replace"))
            sys.exit(f"make_msi: wixl failed ({done.returncode})")


if __name__ == "__main__":
    main()
