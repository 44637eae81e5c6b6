"""The program's texts as a translator wrote them in po/, read as the build reads them."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cmake"))
from po_catalogues import parse_po  # noqa: E402


def translated(language, context):
    """The translation of the text named `context` (its first form)."""
    _, entries = parse_po(os.path.join(HERE, "..", "..", "po", f"{language}.po"))
    return next(e["msgstr"][0] for e in entries if e.get("msgctxt") == context)
