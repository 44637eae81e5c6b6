#!/usr/bin/env python3
"""Turns po/<language>.po files into the program's translation tables (a C++ source).

Usage: po_catalogues.py OUTPUT.cpp LANGUAGE.po...

Each entry's msgctxt names its TextId, so a misspelt name stops the build. Fuzzy
entries and untranslated ones are left out: the program says those in English.
"""
import ast
import os
import re
import sys


class PoError(Exception):
    pass


def parse_po(path):
    """The header's fields and the entries, as dicts of msgctxt, msgid, msgid_plural, msgstr (a list)."""
    entries, entry, key, flags = [], {}, None, set()

    def finish():
        nonlocal entry, key, flags
        if entry:
            entry["fuzzy"] = "fuzzy" in flags
            entries.append(entry)
        entry, key, flags = {}, None, set()

    with open(path, encoding="utf-8") as po:
        for number, raw in enumerate(po, 1):
            line = raw.strip()
            where = f"{path}:{number}"
            if not line:
                finish()
                continue
            if line.startswith("#,"):
                if entry:
                    finish()
                flags.update(flag.strip() for flag in line[2:].split(","))
                continue
            if line.startswith("#"):
                continue
            match = re.fullmatch(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")', line)
            if match:
                name, index, text = match.groups()
                if name in ("msgctxt", "msgid") and "msgstr" in entry:
                    saved = flags
                    finish()
                    flags = saved
                key = (name, int(index) if index is not None else None)
                value = unquote(text, where)
                if name.startswith("msgstr"):
                    entry.setdefault("msgstr", {})[key[1] or 0] = value
                else:
                    entry[name] = value
                continue
            if line.startswith('"') and key:
                value = unquote(line, where)
                if key[0].startswith("msgstr"):
                    entry["msgstr"][key[1] or 0] += value
                else:
                    entry[key[0]] += value
                continue
            raise PoError(f"{where}: cannot read: {line}")
    finish()

    header, rest = {}, []
    for e in entries:
        if e.get("msgid") == "" and "msgctxt" not in e:
            for field in e["msgstr"].get(0, "").split("\n"):
                if ":" in field:
                    name, value = field.split(":", 1)
                    header[name.strip()] = value.strip()
        else:
            rest.append(e)
    return header, rest


def unquote(text, where):
    try:
        value = ast.literal_eval(text)
    except (SyntaxError, ValueError) as problem:
        raise PoError(f"{where}: not a quoted string: {text}") from problem
    if not isinstance(value, str):
        raise PoError(f"{where}: not a quoted string: {text}")
    return value


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append(f"\\{ord(ch):03o}")
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def catalogue(path):
    language = os.path.splitext(os.path.basename(path))[0]
    header, entries = parse_po(path)
    if header.get("Language", language) != language:
        raise PoError(f"{path}: its Language is {header.get('Language')}, its name says {language}")
    used = []
    for e in entries:
        if "msgctxt" not in e or not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", e["msgctxt"]):
            raise PoError(f"{path}: each entry needs a msgctxt naming its text: {e.get('msgid', '')[:40]!r}")
        forms = e.get("msgstr", {})
        texts = [forms.get(i, "") for i in range(max(forms) + 1 if forms else 0)]
        if e["fuzzy"] or not texts or not all(texts):
            continue
        used.append((e["msgctxt"], e["msgid"], e.get("msgid_plural", ""), texts))
    return language, header.get("Plural-Forms", ""), used


def main(argv):
    output, sources = argv[1], argv[2:]
    lines = ["// Made by cmake/po_catalogues.py from " + ", ".join(os.path.basename(s) for s in sources) + ".",
             '#include "window/translations.h"', "", "namespace subnetchat {", "", "namespace {", ""]
    catalogues = []
    for source in sources:
        language, plural_forms, used = catalogue(source)
        names = []
        for n, (context, msgid, plural, texts) in enumerate(used):
            forms = f"{language}_{n}"
            lines.append(f"constexpr std::string_view {forms}[] = {{"
                         + ", ".join(cpp_string(t) for t in texts) + "};")
            names.append(f"    {{TextId::{context}, {cpp_string(msgid)}, {cpp_string(plural)}, {forms}}},")
        lines.append(f"constexpr Translation {language}[] = {{")
        lines += names or ["    {},"]
        lines += ["};", ""]
        catalogues.append(f"    {{{cpp_string(language)}, {cpp_string(plural_forms)}, {language}}},")
    lines += ["constexpr Catalogue All[] = {"] + catalogues + ["};", "", "} // namespace", "",
              "const std::span<const Catalogue> Catalogues = All;", "", "} // namespace subnetchat", ""]
    text = "\n".join(lines)
    try:
        with open(output, encoding="utf-8") as old:
            if old.read() == text:
                return 0
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except PoError as problem:
        print(f"po_catalogues.py: {problem}", file=sys.stderr)
        sys.exit(1)
