#!/usr/bin/env python3
"""Writes MapCommon/UCS2MapTables.cpp, the constant character tables behind
the UCS2Map_ functions (declared in MapCommon/UCS2MapInt.h).

Usage:
    python3 tools/gen_ucs2map_tables.py UCD40_DIR UCD50_DIR [-o OUTPUT]

UCD40_DIR and UCD50_DIR are the unpacked npm packages @unicode/unicode-4.0.0
and @unicode/unicode-5.0.0 (the "package" folder of `npm pack` tarballs; only
their data files are read, no JavaScript runs). OUTPUT defaults to
MapCommon/UCS2MapTables.cpp beside this tools/ folder.

Sources of each table:
  case mapping          Unicode 4.0 simple case mapping and unconditional
                        SpecialCasing, units below U+10000
  classes               Unicode 5.0 General_Category (word delimiters, digits,
                        punctuation, controls); white space and the characters
                        barred from domain names are fixed lists, checked here
  code pages            Python's codecs cp1252 and iso8859_N, with the
                        deviations listed in CODE_PAGE_DEVIATIONS
  accents, composition  Python's unicodedata canonical decompositions, taken
                        only for code points assigned in Unicode 5.0 (canonical
                        decompositions of assigned characters never change, so
                        any Python 3 gives the same tables)

The generated file is committed; the build does not run this script. It
stops with a message when the data do not give the expected table sizes.
Standard library only.
"""

import argparse
import base64
import gzip
import json
import re
import sys
import unicodedata
from collections import defaultdict
from pathlib import Path

# Table sizes the rest of the system relies on (MapCommon/UCS2MapInt.h
# declares the same numbers).
EXPECTED = {
    "g_pU2L": 714,
    "g_pL2U": 696,
    "g_pL2U2": 86,
    "g_pL2U3": 16,
    "g_pwchNumbers": 230,
    "g_pwchWhiteSpaces": 26,
    "g_pwchPunctuations": 439,
    "g_pwchControl": 98,
    "g_pwchIDNs": 107,
    "g_pU2Win1252": 27,
    "g_pNFC2To1Maps": 1206,
    "g_pNFC3To1Maps": 727,
    "word delimiters": 15351,
    "lower-case bits": 712,
    "upper-case bits": 714,
}

# White space: the White_Space property plus U+200B ZERO WIDTH SPACE, without
# U+180E MONGOLIAN VOWEL SEPARATOR (it joins Mongolian word parts, it does not
# separate words). Checked against the Unicode 5.0 property below.
WHITE_SPACE_RANGES = [
    (0x0009, 0x000D), (0x0020, 0x0020), (0x0085, 0x0085), (0x00A0, 0x00A0),
    (0x1680, 0x1680), (0x2000, 0x200B), (0x2028, 0x2029), (0x202F, 0x202F),
    (0x205F, 0x205F), (0x3000, 0x3000),
]

# Characters barred from internationalised domain names: spaces, dots,
# slashes, fraction and ideographic description characters and other look-
# alikes of the characters that structure a host name.
IDN_BARRED_RANGES = [
    (0x0020, 0x0020), (0x00A0, 0x00A0), (0x00BC, 0x00BE), (0x01C3, 0x01C3),
    (0x02D0, 0x02D0), (0x0337, 0x0338), (0x0589, 0x0589), (0x05C3, 0x05C3),
    (0x05F4, 0x05F4), (0x0609, 0x060A), (0x066A, 0x066A), (0x06D4, 0x06D4),
    (0x0701, 0x0704), (0x115F, 0x1160), (0x1735, 0x1735), (0x2000, 0x200B),
    (0x2024, 0x2024), (0x2027, 0x2029), (0x202F, 0x202F), (0x2039, 0x203A),
    (0x2041, 0x2041), (0x2044, 0x2044), (0x2052, 0x2052), (0x205F, 0x205F),
    (0x2153, 0x215F), (0x2215, 0x2215), (0x2236, 0x2236), (0x23AE, 0x23AE),
    (0x2571, 0x2571), (0x29F6, 0x29F6), (0x29F8, 0x29F8), (0x2AFB, 0x2AFB),
    (0x2AFD, 0x2AFD), (0x2FF0, 0x2FFB), (0x3000, 0x3000), (0x3002, 0x3002),
    (0x3014, 0x3015), (0x3033, 0x3033), (0x3164, 0x3164), (0x321D, 0x321E),
    (0x33AE, 0x33AF), (0x33C6, 0x33C6), (0x33DF, 0x33DF), (0xA789, 0xA789),
    (0xFE14, 0xFE15), (0xFE3F, 0xFE3F), (0xFE5D, 0xFE5E), (0xFEFF, 0xFEFF),
    (0xFF0E, 0xFF0F), (0xFF61, 0xFF61), (0xFFA0, 0xFFA0), (0xFFF9, 0xFFFD),
]

# ISO-8859 parts with a table (part 1 is the identity, part 12 never existed).
ISO_PARTS = [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16]

# Where our tables differ from Python's codecs: byte -> unit, None for
# unassigned. Part 7 keeps its 1987 form (no euro, drachma or
# ypogegrammeni), part 8 its 1988 form (overline at 0xAF, no direction
# marks), part 13 has the acute accent where the codec has U+2019.
CODE_PAGE_DEVIATIONS = {
    7: {0xA4: None, 0xA5: None, 0xAA: None},
    8: {0xAF: 0x203E, 0xFD: None, 0xFE: None},
    13: {0xFF: 0x00B4},
}

# Latin-1 letters that keep their form when accents are removed (Æ Ð × Ø Þ ß
# æ ð ÷ ø þ): bit u - 0xC0. UCS2Map.cpp tests the same mask.
NO_ACCENT_KEPT_MASK = 0x41810040C1810040

# Combining marks that composition handles, and the range of composites.
MARK_FIRST, MARK_LAST = 0x0300, 0x0345
COMPOSITE_FIRST, COMPOSITE_LAST = 0x00C0, 0x22ED
# Blocks the composites must fall in: Latin-1 Supplement to Cyrillic, Latin
# Extended Additional and Greek Extended, arrows and mathematical operators.
COMPOSITE_BLOCKS = [(0x00C0, 0x04FF), (0x1E00, 0x1FFF), (0x2190, 0x22FF)]

LETTER_MARK_NUMBER = {
    "Uppercase_Letter", "Lowercase_Letter", "Titlecase_Letter",
    "Modifier_Letter", "Other_Letter", "Nonspacing_Mark", "Spacing_Mark",
    "Enclosing_Mark", "Decimal_Number", "Letter_Number", "Other_Number",
}
PUNCTUATION = {
    "Connector_Punctuation", "Dash_Punctuation", "Open_Punctuation",
    "Close_Punctuation", "Initial_Punctuation", "Final_Punctuation",
    "Other_Punctuation",
}


def fail(message):
    sys.exit("gen_ucs2map_tables.py: " + message)


def expand(ranges):
    return [u for first, last in ranges for u in range(first, last + 1)]


# ---------------------------------------------------------------------------
# Reading the @unicode/unicode-X.Y.Z packages. Their data files are small
# JavaScript modules wrapping either gzip+base64 JSON or the package's own
# base64 range encoding (decode-ranges.mjs); both are decoded here.

_B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
_B64_VALUE = {c: i for i, c in enumerate(_B64)}


class UnicodePackage:
    def __init__(self, folder, unicode_version):
        self.folder = Path(folder)
        try:
            meta = json.loads((self.folder / "package.json").read_text("utf-8"))
        except (OSError, ValueError) as e:
            fail(f"{folder}: not an unpacked npm package ({e})")
        self.name = meta.get("name", "")
        self.version = meta.get("version", "")
        if self.name != "@unicode/unicode-" + unicode_version:
            fail(f"{folder} holds {self.name!r}, expected @unicode/unicode-{unicode_version}")

    def _text(self, relative):
        path = self.folder / relative
        try:
            return path.read_text("utf-8")
        except OSError as e:
            fail(f"cannot read {path}: {e}")

    def gzip_json(self, relative):
        """The JSON value a module builds with gunzipSync(Buffer.from(...))."""
        m = re.search(r"Buffer\.from\('([A-Za-z0-9+/=]*)',\s*'base64'\)", self._text(relative))
        if not m:
            fail(f"{relative}: no gzip+base64 data found")
        return json.loads(gzip.decompress(base64.b64decode(m.group(1))))

    def code_points(self, relative):
        """The code points of a ranges.mjs module (decodeRanges('...'))."""
        m = re.search(r"decodeRanges\('([A-Za-z0-9_-]*)'\)", self._text(relative))
        if not m:
            fail(f"{relative}: no encoded ranges found")
        deltas = _decode_deltas(m.group(1))
        result, end = [], -1
        for i in range(1, len(deltas), 2):
            begin = end + 1 + deltas[i - 1]
            end = begin + 1 + deltas[i]
            result.extend(range(begin, end))
        return result

    def property_map(self, relative):
        """code point -> value of an index.mjs property map (runs of
        [gap, length, value])."""
        runs = self.gzip_json(relative)
        values, cp = {}, 0
        for i in range(0, len(runs) - 2, 3):
            cp += runs[i]
            for _ in range(runs[i + 1]):
                values[cp] = runs[i + 2]
                cp += 1
        return values


def _decode_deltas(text):
    """Variable-length (1 to 4 characters) base64 numbers."""
    out, i = [], 0
    while i < len(text):
        x = _B64_VALUE[text[i]]
        i += 1
        kind = x & 56
        if kind in (32, 40):
            x = ((x & 15) << 6) | _B64_VALUE[text[i]]
            i += 1
        elif kind == 48:
            x = ((x & 7) << 12) | (_B64_VALUE[text[i]] << 6) | _B64_VALUE[text[i + 1]]
            i += 2
        elif kind == 56:
            x = ((x & 7) << 18) | (_B64_VALUE[text[i]] << 12) | \
                (_B64_VALUE[text[i + 1]] << 6) | _B64_VALUE[text[i + 2]]
            i += 3
        out.append(x)
    return out


# ---------------------------------------------------------------------------
# Tables.

def case_tables(ucd40):
    """g_pU2L, g_pL2U, g_pL2U2, g_pL2U3 and the two case bit maps."""
    lower = ucd40.gzip_json("Simple_Case_Mapping/Lowercase/code-points.mjs")
    upper = ucd40.gzip_json("Simple_Case_Mapping/Uppercase/code-points.mjs")
    # Unconditional SpecialCasing only; the conditional (language or context)
    # mappings sit in the Uppercase--xx folders, which are not read.
    special = ucd40.gzip_json("Special_Casing/Uppercase/code-points.mjs")

    u2l = sorted((u, v) for u, v in lower if u < 0x10000 and v < 0x10000)
    full_upper = {u: [v] for u, v in upper}
    full_upper.update({u: list(v) for u, v in special})
    l2u, l2u2, l2u3 = [], [], []
    for u, units in sorted(full_upper.items()):
        if u >= 0x10000 or any(v >= 0x10000 for v in units):
            continue
        if len(units) == 1 and units[0] != u:
            l2u.append((u, units[0]))
        elif len(units) == 2:
            l2u2.append((u, *units))
        elif len(units) == 3:
            l2u3.append((u, *units))
    upper_bits = {u for u, _ in u2l}
    lower_bits = {u for u, _ in l2u} | {row[0] for row in l2u3}
    return u2l, l2u, l2u2, l2u3, lower_bits, upper_bits


def class_tables(ucd50):
    """Word delimiters and the sorted class lists, from Unicode 5.0."""
    category = ucd50.property_map("General_Category/index.mjs")
    bmp = range(0x10000)
    delimiters = {u for u in bmp
                  if category[u] not in LETTER_MARK_NUMBER
                  and not 0xD800 <= u <= 0xDFFF and u < 0xFFF8}
    numbers = [u for u in bmp if category[u] == "Decimal_Number"]
    punctuation = [u for u in bmp if category[u] in PUNCTUATION]
    controls = [u for u in bmp if category[u] in ("Control", "Format")]

    white = expand(WHITE_SPACE_RANGES)
    prop = {u for u in ucd50.code_points("Binary_Property/White_Space/ranges.mjs") if u < 0x10000}
    if set(white) != (prop | {0x200B}) - {0x180E}:
        fail("the white-space list no longer matches the White_Space property")
    return delimiters, numbers, white, punctuation, controls, expand(IDN_BARRED_RANGES)


def win1252_tables():
    forward, reverse = [], []
    for byte in range(0x80, 0xA0):
        try:
            unit = ord(bytes([byte]).decode("cp1252"))
        except UnicodeDecodeError:
            unit = byte  # the five unassigned bytes map to themselves
        forward.append(unit)
        if unit != byte:
            reverse.append((unit, byte))
    return forward, sorted(reverse)


def iso8859_table(part):
    table = []
    for byte in range(0x80, 0x100):
        try:
            unit = ord(bytes([byte]).decode(f"iso8859_{part}"))
        except UnicodeDecodeError:
            unit = None
        if byte in CODE_PAGE_DEVIATIONS.get(part, {}):
            unit = CODE_PAGE_DEVIATIONS[part][byte]
        table.append(0 if unit is None else unit)
    return table


def no_accent_table():
    table = []
    for u in range(0xC0, 0x100):
        nfd = unicodedata.normalize("NFD", chr(u))
        table.append(ord(nfd[0]) if len(nfd) > 1 else 0)
    kept = sum(1 << i for i, base in enumerate(table) if base == 0)
    if kept != NO_ACCENT_KEPT_MASK:
        fail(f"accent table keeps mask {kept:#x}, expected {NO_ACCENT_KEPT_MASK:#x}")
    return table


def canonical_decomposition(u):
    """The one-level canonical decomposition of u as a list, or None."""
    d = unicodedata.decomposition(chr(u))
    if not d or d.startswith("<"):
        return None
    return [int(x, 16) for x in d.split()]


def nfd(units):
    return unicodedata.normalize("NFD", "".join(map(chr, units)))


def canonical_expansion(composite, n_units):
    """The composite's canonical decomposition with its first unit expanded
    again until it has n_units units: (U+00C2, U+0300) and (U+0041, U+0302,
    U+0300) for U+1EA6."""
    seq = canonical_decomposition(composite)
    while len(seq) < n_units:
        first = canonical_decomposition(seq[0])
        if first is None:
            return None
        seq = first + seq[1:]
    return tuple(seq) if len(seq) == n_units else None


def composition_tables(assigned):
    """Pairs (base, mark, composite) and triples (base, mark 1, mark 2,
    composite).

    Composites: the units from U+00C0 to U+22ED assigned in Unicode 5.0 whose
    canonical decomposition is a letter or symbol followed by one or more
    marks from U+0300-U+0345. Units that decompose to a single other unit
    (U+1F71, U+212B ...) are not composites: their sequences belong to the
    unit they stand for.

    Rows: every sequence of one base unit and one or two marks from
    U+0300-U+0345 that is canonically equivalent to the composite. This lists
    the plain base with two marks and the precomposed base with one, both
    orders of two marks of different combining classes, and U+0340, U+0341,
    U+0343 and U+0344 wherever U+0300, U+0301, U+0313 and U+0308 U+0301 stand.
    """
    marks = range(MARK_FIRST, MARK_LAST + 1)
    mark_nfd = {m: nfd([m]) for m in marks}
    # Units by the first unit of their full decomposition: the candidate
    # bases of every composite built on that letter.
    by_first = defaultdict(list)
    for u in range(0x10000):
        if u in assigned and not 0xD800 <= u <= 0xDFFF:
            by_first[nfd([u])[0]].append(u)

    pairs, triples = [], []
    for c in range(COMPOSITE_FIRST, COMPOSITE_LAST + 1):
        if c not in assigned:
            continue
        d = canonical_decomposition(c)
        if d is None or len(d) < 2:
            continue
        full = nfd([c])
        if unicodedata.combining(full[0]) or \
                not all(MARK_FIRST <= ord(m) <= MARK_LAST for m in full[1:]):
            continue
        if not any(first <= c <= last for first, last in COMPOSITE_BLOCKS):
            fail(f"composite U+{c:04X} outside the expected blocks")
        # Marks that can take part: those whose decomposition uses only marks
        # of the composite.
        usable = [m for m in marks if all(x in full[1:] for x in mark_nfd[m])]
        for base in by_first[full[0]]:
            if len(nfd([base])) >= len(full):
                continue
            for m1 in usable:
                if nfd([base, m1]) == full:
                    pairs.append((base, m1, c))
                for m2 in usable:
                    if nfd([base, m1, m2]) == full:
                        triples.append((base, m1, m2, c))

    pairs.sort(key=lambda r: (r[1], r[0]))
    triples.sort(key=lambda r: (r[1], r[2], r[0]))
    if len({r[:2] for r in pairs}) != len(pairs) or len({r[:3] for r in triples}) != len(triples):
        fail("two composition rows share a key")
    return pairs, triples


def decomposition_index(rows):
    """Row indices in ascending order of composite; among the rows of one
    composite, its canonical decomposition comes first, so a search for the
    first row of a composite finds it."""
    n_units = len(rows[0]) - 1

    def key(i):
        row = rows[i]
        preferred = tuple(row[:-1]) == canonical_expansion(row[-1], n_units)
        return (row[-1], not preferred, i)

    present = set(map(tuple, rows))
    for composite in {row[-1] for row in rows}:
        expected = canonical_expansion(composite, n_units)
        if expected is not None and expected + (composite,) not in present:
            fail(f"U+{composite:04X} lacks its canonical decomposition row")
    return sorted(range(len(rows)), key=key)


def bit_map(units):
    data = bytearray(8192)
    for u in units:
        data[u >> 3] |= 0x80 >> (u & 7)  # most significant bit first
    return data


# ---------------------------------------------------------------------------
# Writing.

def c_rows(items, per_line, fmt):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(fmt(x) + "," for x in items[i:i + per_line]))
    return "\n".join(lines)


def hex2(b):
    return f"0x{b:02X}"


def hex4(u):
    return f"0x{u:04X}"


def row(values):
    return "{" + ", ".join(hex4(v) for v in values) + "}"


def array(out, declaration, comment, items, per_line, fmt):
    out.extend(f"// {line}" for line in comment.split("\n"))
    out.append(f"{declaration} = {{")
    out.append(c_rows(items, per_line, fmt))
    out.append("};")
    out.append("")


def check_count(name, n):
    if EXPECTED[name] != n:
        fail(f"{name}: {n} entries, expected {EXPECTED[name]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("ucd40", help="unpacked @unicode/unicode-4.0.0 package folder")
    parser.add_argument("ucd50", help="unpacked @unicode/unicode-5.0.0 package folder")
    parser.add_argument("-o", "--output",
                        default=str(Path(__file__).resolve().parent.parent / "MapCommon" / "UCS2MapTables.cpp"))
    args = parser.parse_args()

    if tuple(int(x) for x in unicodedata.unidata_version.split(".")[:2]) < (5, 0):
        fail("Python's unicodedata is older than Unicode 5.0")
    ucd40 = UnicodePackage(args.ucd40, "4.0.0")
    ucd50 = UnicodePackage(args.ucd50, "5.0.0")

    u2l, l2u, l2u2, l2u3, lower_bits, upper_bits = case_tables(ucd40)
    delimiters, numbers, white, punctuation, controls, idns = class_tables(ucd50)
    win_forward, win_reverse = win1252_tables()
    assigned = {u for u, gc in ucd50.property_map("General_Category/index.mjs").items()
                if gc != "Unassigned" and u < 0x10000}
    pairs, triples = composition_tables(assigned)

    for name, table in [("g_pU2L", u2l), ("g_pL2U", l2u), ("g_pL2U2", l2u2), ("g_pL2U3", l2u3),
                        ("g_pwchNumbers", numbers), ("g_pwchWhiteSpaces", white),
                        ("g_pwchPunctuations", punctuation), ("g_pwchControl", controls),
                        ("g_pwchIDNs", idns), ("g_pU2Win1252", win_reverse),
                        ("g_pNFC2To1Maps", pairs), ("g_pNFC3To1Maps", triples),
                        ("word delimiters", delimiters), ("lower-case bits", lower_bits),
                        ("upper-case bits", upper_bits)]:
        check_count(name, len(table))
    for table in (numbers, white, punctuation, controls, idns):
        if table != sorted(set(table)):
            fail("a class list is not sorted and unique")

    out = [
        f"// Generated by tools/gen_ucs2map_tables.py from the npm packages {ucd40.name} "
        f"{ucd40.version}",
        f"// and {ucd50.name} {ucd50.version} with Python's unicodedata and codecs; do not edit.",
        "// Run as: python3 tools/gen_ucs2map_tables.py UCD40_DIR UCD50_DIR, the two package",
        "// folders unpacked from `npm pack @unicode/unicode-4.0.0 @unicode/unicode-5.0.0`.",
        "//",
        "// Constant tables of the UCS2Map_ functions; the layouts, orders and",
        "// sizes are described in UCS2MapInt.h, the sources of each table in the",
        "// generator.",
        "",
        "// clang-format off",
        '#include "MapCommon/UCS2MapInt.h"',
        "",
    ]
    array(out, "const unsigned char g_pLowerCaseMap[UCS2MAP_BITMAP_BYTES]",
          "Lower case: units with a one-unit or three-unit full upper case (Unicode 4.0).",
          bit_map(lower_bits), 16, hex2)
    array(out, "const unsigned char g_pUpperCaseMap[UCS2MAP_BITMAP_BYTES]",
          "Upper case: units with a simple lower-case mapping (Unicode 4.0).",
          bit_map(upper_bits), 16, hex2)
    array(out, "const unsigned char g_pWordDlmtrMap[UCS2MAP_BITMAP_BYTES]",
          "Word delimiters: not L, M or N in Unicode 5.0; surrogates and U+FFF8-U+FFFF are not.",
          bit_map(delimiters), 16, hex2)
    array(out, "const UCS2MapPair g_pU2L[UCS2MAP_N_U2L]",
          "Simple lower-case mapping {unit, lower}, by unit (Unicode 4.0).", u2l, 5, row)
    array(out, "const UCS2MapPair g_pL2U[UCS2MAP_N_L2U]",
          "One-unit full upper case {unit, upper}, by unit (Unicode 4.0).", l2u, 5, row)
    array(out, "const UCS2MapUpper2 g_pL2U2[UCS2MAP_N_L2U2]",
          "One-to-two upper case {unit, upper 1, upper 2}, by unit.",
          [(r[0], r[1:]) for r in l2u2], 3, lambda r: f"{{{hex4(r[0])}, {row(r[1])}}}")
    array(out, "const UCS2MapUpper3 g_pL2U3[UCS2MAP_N_L2U3]",
          "One-to-three upper case {unit, upper 1, 2, 3}, by unit.",
          [(r[0], r[1:]) for r in l2u3], 2, lambda r: f"{{{hex4(r[0])}, {row(r[1])}}}")
    array(out, "const unsigned short g_pwchNumbers[UCS2MAP_N_NUMBERS]",
          "Decimal digits (Nd, Unicode 5.0).", numbers, 10, hex4)
    array(out, "const unsigned short g_pwchWhiteSpaces[UCS2MAP_N_WHITE_SPACES]",
          "White space.", white, 10, hex4)
    array(out, "const unsigned short g_pwchPunctuations[UCS2MAP_N_PUNCTUATIONS]",
          "Punctuation (General Category P, Unicode 5.0).", punctuation, 10, hex4)
    array(out, "const unsigned short g_pwchControl[UCS2MAP_N_CONTROLS]",
          "Controls and format characters (Cc, Cf, Unicode 5.0).", controls, 10, hex4)
    array(out, "const unsigned short g_pwchIDNs[UCS2MAP_N_IDNS]",
          "Characters barred from internationalised domain names.", idns, 10, hex4)
    array(out, "const unsigned short g_pwchWin1252Map[32]",
          "Windows-1252 bytes 0x80-0x9F; unassigned bytes map to themselves.",
          win_forward, 8, hex4)
    array(out, "const UCS2MapToByte g_pU2Win1252[UCS2MAP_N_U2WIN1252]",
          "Windows-1252 reverse mapping {unit, byte}, by unit.", win_reverse, 6,
          lambda r: f"{{{hex4(r[0])}, 0x{r[1]:02X}}}")
    for part in ISO_PARTS:
        comment = f"ISO-8859-{part} bytes 0x80-0xFF; 0 = unassigned."
        deviations = CODE_PAGE_DEVIATIONS.get(part, {})
        if deviations:
            comment += "\nUnlike Python's codec: " + ", ".join(
                f"0x{b:02X} {'unassigned' if u is None else f'U+{u:04X}'}"
                for b, u in sorted(deviations.items())) + "."
        array(out, f"const unsigned short g_pwchISO8859{part}[128]", comment,
              iso8859_table(part), 8, hex4)
    array(out, "const unsigned char g_pchNoAccent[64]",
          "Base letter of U+00C0-U+00FF; 0 = keep.", no_accent_table(), 16, hex2)
    array(out, "const UCS2MapCompose2 g_pNFC2To1Maps[UCS2MAP_N_NFC2]",
          "Two-unit compositions {base, mark, composite}, by mark then base.", pairs, 3, row)
    array(out, "const UCS2MapCompose3 g_pNFC3To1Maps[UCS2MAP_N_NFC3]",
          "Three-unit compositions {base, mark 1, mark 2, composite}, by mark 1, mark 2, base.",
          triples, 2, row)
    array(out, "const unsigned short g_pwNFD1To2Indecs[UCS2MAP_N_NFC2]",
          "Rows of g_pNFC2To1Maps by composite, the canonical decomposition first.",
          decomposition_index(pairs), 12, str)
    array(out, "const unsigned short g_pwNFD1To3Indecs[UCS2MAP_N_NFC3]",
          "Rows of g_pNFC3To1Maps by composite, the canonical decomposition first.",
          decomposition_index(triples), 12, str)

    out.append("// clang-format on")
    text = "\n".join(out) + "\n"
    Path(args.output).write_text(text, encoding="utf-8")

    pair_keys = {r[:2] for r in pairs}
    unreachable = sum(1 for r in triples if (r[0], r[1]) not in pair_keys)
    print(f"wrote {args.output}: {len(pairs)} pairs, {len(triples)} triples "
          f"({unreachable} triples without a pair for their first mark)", file=sys.stderr)


if __name__ == "__main__":
    main()
