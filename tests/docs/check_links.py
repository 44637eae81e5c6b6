#!/usr/bin/python3
"""The README and the pages of docs/: every relative link leads to a file that exists,
and an anchor to one of its headings; the README links every page of docs/ and names
the two commands near its top; and none names the version, which the next release would
leave stale there. Usage: check_links.py SOURCE_DIR"""

import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
TOP_LINES = 40


def anchor_of(heading):
    """The anchor a heading gets on the usual Markdown hosts."""
    text = heading.lstrip("#").strip().lower()
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        return {anchor_of(line) for line in f if line.startswith("#")}


def release_version(source):
    """The version as debian/changelog's first line gives it, the one place it is written."""
    with open(os.path.join(source, "debian", "changelog"), encoding="utf-8") as f:
        return re.match(r"subnetchat \(([^)]+)\)", f.readline()).group(1)


def check(source):
    source = os.path.abspath(source)
    faults = []
    version = re.compile(r"(?<![\d.])" + re.escape(release_version(source)) + r"(?!\d|\.\d)")
    docs = os.path.join(source, "docs")
    pages = [os.path.join(docs, name) for name in sorted(os.listdir(docs)) if name.endswith(".md")]
    readme = os.path.join(source, "README.md")
    linked = set()
    for page in [readme] + pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for number, line in enumerate(text.splitlines(), 1):
            if version.search(line):
                faults.append(f"{os.path.relpath(page, source)}:{number}: names the version; write VERSION "
                              "or a pattern such as subnetchat_*_amd64.deb")
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = f"{os.path.relpath(page, source)}: {target}"
            if not os.path.exists(resolved):
                faults.append(f"{where}: no such file")
            elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                faults.append(f"{where}: no such heading")
            elif page == readme:
                linked.add(resolved)
    for page in pages:
        if page not in linked:
            faults.append(f"README.md does not link {os.path.relpath(page, source)}")
    with open(readme, encoding="utf-8") as f:
        top = "".join(f.readlines()[:TOP_LINES])
    for command in ("scripts/run", "scripts/test"):
        if command not in top:
            faults.append(f"README.md does not name {command} in its first {TOP_LINES} lines")
    return faults


if __name__ == "__main__":
    found = check(sys.argv[1])
    for fault in found:
        print(fault)
    sys.exit(1 if found else 0)
