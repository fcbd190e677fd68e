#!/usr/bin/env bash
# Makes halvex_symbols.ttf: the buttons' symbols (U+23F9 STOP, U+25B6 START,
# U+2B06 and U+2B07 WRITE and READ) cut from Debian's Symbola (fonts-symbola),
# renamed "Halvex Symbols" so that it never stands in for the installed font.
# Outlines, hinting and metrics are Symbola's. Needs python3-fonttools. The
# file is committed; run this only to change it.
set -euo pipefail
cd "$(dirname "$0")"
source_font=/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf
subset=$(mktemp --suffix=.ttf)
trap 'rm -f "$subset"' EXIT
python3 -m fontTools.subset "$source_font" --unicodes=U+23F9,U+25B6,U+2B06,U+2B07 \
  --name-IDs='*' --name-languages='*' --output-file="$subset"
python3 - "$subset" halvex_symbols.ttf "$source_font" <<'PY'
import sys
from fontTools.ttLib import TTFont

# The source's date, so that the same source makes the same file.
font = TTFont(sys.argv[1], recalcTimestamp=False)
font["head"].modified = TTFont(sys.argv[3])["head"].modified
for record in font["name"].names:
    if record.nameID in (1, 4, 16):
        record.string = "Halvex Symbols"
    elif record.nameID in (3, 6):
        record.string = "HalvexSymbols"
font.save(sys.argv[2])
PY
