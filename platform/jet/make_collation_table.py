#!/usr/bin/env python3
"""Turns the weight list of the engine's General sort order
(data/collation/jet-general-codes.tsv: what each UTF-16 code unit writes in
an index key) into the compact table the program embeds
(data/collation/jet-general.bin), after checking that the keys it gives put
every list given with --check in that list's order.

The keys are built as JetCollationKey.cpp builds them (the same rules, on
the engine's own bytes): the letters' bytes, 01, the accents, one byte a
letter position, then, when the text has kana or unprintable characters,
01 01, the kana codes and 01 and each unprintable's position and code. The
halves of a character beyond U+FFFF are weighted by a rule of their own (see
surrogate_codes), after every BMP letter.

The table file, all numbers little-endian:
    "OJGC", format 1, the Unicode version (3 bytes), the number of runs (u32);
    each run: first unit (u16), units (u16), kind (u8; 0x80 set when its
    letter bytes count in base 256 rather than in bytes 02..FF), kana code
    (u8: 0, 2 small, 3 other), letter bytes of its first unit (u8 count,
    bytes), accent bytes (u8 count, bytes). The units of a run have the
    same kind, accent and kana code, and letter bytes one more than the
    unit before (an unprintable's code one more).

usage (from the source tree; the build does the same when this script or
the list changes):
    platform/jet/make_collation_table.py data/collation/jet-general-codes.tsv \
        data/collation/jet-general.bin --check tests/data/collation-*.order.tsv
It refuses to write the table when a list is not in the order of its keys.
"""
import argparse
import struct
import sys

KINDS = {'letter': 1, 'accented': 2, 'mark': 3, 'unprintable': 4}
LETTER, ACCENTED, MARK, UNPRINTABLE = 1, 2, 3, 4
PLAIN = 0x80
KANA = {'': 0, 'small-kana': 2, 'kana': 3}
KANA_SUFFIX = bytes.fromhex('ff0280ff80')


def unescape(s):
    out = []
    i = 0
    while i < len(s):
        if s[i] == '\\':
            n = s[i + 1]
            if n == 'u':
                out.append(chr(int(s[i + 2:i + 6], 16)))
                i += 6
                continue
            out.append({'t': '\t', 'n': '\n', 'r': '\r', '\\': '\\'}[n])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)


def load_order(path):
    rows = []
    with open(path, encoding='utf-8', newline='') as f:
        for line in f.read().split('\n'):
            if line:
                rank, name = line.split('\t', 1)
                rows.append((int(rank), unescape(name)))
    return rows


def load_codes(path):
    """unit -> (kind, letter bytes or code, accent bytes, kana), and the
    Unicode version of the list's header."""
    table = {}
    version = None
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('# unicode '):
                version = tuple(int(x) for x in line[len('# unicode '):].split('.'))
            if not line or line.startswith('#'):
                continue
            unit, kind, letters, accent, kana = line.split('\t')
            table[int(unit, 16)] = (KINDS[kind], bytes.fromhex(letters), bytes.fromhex(accent),
                                    KANA[kana])
    if version is None or len(version) != 3:
        sys.exit('%s: no "# unicode X.Y.Z" line' % path)
    return table, version


def surrogate_codes(unit):
    """A code unit of a character beyond U+FFFF: two letter bytes after those
    of every BMP letter, an accent of 3F. Lead units count from B0 02 in base
    256 (so that their second byte can be 00 or 01), trail units from B4 F8 in
    bytes 02..FF."""
    if unit < 0xDC00:
        v = 0xB002 + unit - 0xD800
        return bytes([v >> 8, v & 0xFF])
    v = 0xB4 * 254 + 0xF6 + unit - 0xDC00
    return bytes([v // 254, v % 254 + 2])


def add_surrogates(table):
    for unit in range(0xD800, 0xE000):
        table[unit] = (ACCENTED, surrogate_codes(unit), b'\x3f', 0)


def units(text):
    b = text.encode('utf-16-le', 'surrogatepass')
    return [b[i] | b[i + 1] << 8 for i in range(0, len(b), 2)]


def key(text, table):
    """The engine's key of `text` (without the 7F before and the 00 after)."""
    letters = bytearray()
    accents = bytearray()
    unprintables = bytearray()
    kana = []
    position = 0  # letter positions so far
    leading = 0  # 1 when a mark came before any letter
    for unit in units(text.rstrip(' ')):
        t = table.get(unit)
        if t is None:
            continue
        kind, codes, accent, kana_code = t
        if kind in (LETTER, ACCENTED):
            letters += codes
            if kind == ACCENTED:
                accents.extend(b'\x02' * (position - len(accents)))
                accents += accent
                position += len(accent)
            else:
                position += 1
            if kana_code:
                kana.append(kana_code)
        elif kind == MARK:
            if position == 0:
                accents.append((accent[0] - 2) & 0xFF)
                position = leading = 1
            else:
                accents.extend(b'\x02' * (position - len(accents)))
                accents[position - 1] = (accents[position - 1] + accent[0] - 2) & 0xFF
        else:
            at = 0x8000 | (7 + 4 * min(position - leading, 8190))
            unprintables += bytes([at >> 8, at & 0xFF, 6]) + codes
    while accents and accents[-1] <= 2:
        accents.pop()
    out = bytes(letters) + b'\x01' + bytes(accents)
    if kana or unprintables:
        out += b'\x01\x01'
        if kana:
            while kana and kana[-1] == 3:
                kana.pop()
            for i in range(0, len(kana), 3):
                byte = 0x80
                for j, c in enumerate(kana[i:i + 3]):
                    byte |= c << (2 - j) * 2
                out += bytes([byte])
            out += KANA_SUFFIX
            if unprintables:
                out += b'\xff'
        if unprintables:
            out += b'\x01' + bytes(unprintables)
    return out


def check(table, paths):
    """The number of neighbours out of order in the lists, equal ranks
    needing equal keys."""
    bad = 0
    for path in paths:
        rows = load_order(path)
        keys = [key(name, table) for _, name in rows]
        here = 0
        for i in range(1, len(rows)):
            same = rows[i - 1][0] == rows[i][0]
            if not (keys[i - 1] == keys[i] if same else keys[i - 1] < keys[i]):
                here += 1
                if here <= 5:
                    print('%s: lines %d and %d out of order' % (path, i, i + 1), file=sys.stderr)
        print('%s: %d names, %d neighbours out of order' % (path, len(rows), here),
              file=sys.stderr)
        bad += here
    return bad


def value(codes, base):
    v = 0
    for b in codes:
        v = v * base + (b if base == 256 else b - 2)
    return v


def codes_of(v, count, base):
    out = []
    for _ in range(count):
        out.append(v % base + (0 if base == 256 else 2))
        v //= base
    return bytes(reversed(out))


def runs(table):
    """Consecutive units of one kind, accent and kana code whose letter
    bytes go up by one."""
    out = []
    for unit in sorted(table):
        kind, codes, accent, kana = table[unit]
        base = 256 if 0xD800 <= unit < 0xDC00 else 254
        if out:
            first, count, k, b, c, a, n = out[-1]
            if (first + count == unit and (k, b, a, n) == (kind, base, accent, kana)
                    and len(c) == len(codes)
                    and value(c, base) + count == value(codes, base)):
                out[-1][1] += 1
                continue
        out.append([unit, 1, kind, base, codes, accent, kana])
    return out


def expand(run_list):
    """The table the runs stand for: what the program's loader does."""
    table = {}
    for first, count, kind, base, codes, accent, kana in run_list:
        v = value(codes, base)
        for i in range(count):
            table[first + i] = (kind, codes_of(v + i, len(codes), base), accent, kana)
    return table


def encode(run_list, version):
    out = bytearray(b'OJGC')
    out += bytes([1]) + bytes(version) + struct.pack('<I', len(run_list))
    for first, count, kind, base, codes, accent, kana in run_list:
        out += struct.pack('<HHBB', first, count, kind | (PLAIN if base == 256 else 0), kana)
        out += bytes([len(codes)]) + codes + bytes([len(accent)]) + accent
    return bytes(out)


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument('codes', help='jet-general-codes.tsv')
    p.add_argument('output', help='the table file to write')
    p.add_argument('--check', nargs='*', default=[],
                   help='.order.tsv lists whose order the keys must give')
    a = p.parse_args()
    table, version = load_codes(a.codes)
    add_surrogates(table)
    run_list = runs(table)
    if expand(run_list) != table:
        sys.exit('the runs do not give the table back')
    if check(table, a.check):
        sys.exit('the weights do not give the lists\' order; no table written')
    data = encode(run_list, version)
    with open(a.output, 'wb') as f:
        f.write(data)
    print('%d units in %d runs, %d bytes' % (len(table), len(run_list), len(data)),
          file=sys.stderr)


if __name__ == '__main__':
    main()
