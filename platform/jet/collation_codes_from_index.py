#!/usr/bin/env python3
"""Reads what the engine's General sort order writes for each UTF-16 code
unit from the index of a list that holds "Xa" c "a" for every BMP character c
(tests/data/collation-pairs.mdb), and writes it as the weight list
data/collation/jet-general-codes.tsv that make_collation_table.py turns into
the table the program embeds.

An index entry of a text is 7F, the text's key, 00 and the row's page and
row number. The key of "Xa" c "a" is the key of "Xaa" with what c writes in
each of its parts (see JetCollationKey.cpp):
    75 4A [c's letter bytes] 4A 01 [02 02 c's accent bytes]
        [01 01 [kana code bytes FF 02 80 FF 80] [01 80 0F 06 c's code]]
A mark without letter bytes adds its accent to the "a" before it (02 and
the mark's accent byte); a character that writes nothing is left out of the
list.

usage (from the source tree):
    platform/jet/collation_codes_from_index.py tests/data/collation-pairs.mdb \
        tests/data/collation-pairs.order.tsv data/collation/jet-general-codes.tsv
"""
import struct
import sys

from make_collation_table import KANA_SUFFIX, unescape

PAGE = 4096


def names(order_path):
    with open(order_path, encoding='utf-8', newline='') as f:
        return [unescape(line.split('\t', 1)[1]) for line in f.read().split('\n') if line]


def leaf_chains(path):
    """The entries of every chain of Jet 4 index leaf pages, in order."""
    with open(path, 'rb') as f:
        data = f.read()
    pages = {}
    for p in range(len(data) // PAGE):
        page = data[p * PAGE:(p + 1) * PAGE]
        if page[0] == 4 and page[1] == 1:
            prev, nxt = struct.unpack_from('<II', page, 12)
            pages[p] = (prev, nxt, page)
    chains = []
    for p, (prev, _, _) in pages.items():
        if prev != 0:
            continue
        entries = []
        q = p
        while q in pages:
            page = pages[q][2]
            shared = struct.unpack_from('<H', page, 24)[0]
            starts = [0x1E0] + [0x1E0 + bit for bit in range((0x1E0 - 0x1B) * 8)
                                if page[0x1B + bit // 8] >> (bit % 8) & 1]
            first = None
            for a, b in zip(starts, starts[1:]):
                entry = page[a:b]
                if first is None:
                    first = entry
                else:
                    entry = first[:shared] + entry
                entries.append(entry)
            q = pages[q][1]
        chains.append(entries)
    return chains


def codes(key):
    """What the character c of "Xa" c "a" writes: (kind, letter bytes,
    accent bytes, code, kana code) or None."""
    assert key.startswith(b'\x75\x4a'), key.hex()
    end = key.index(1)
    letters = key[2:end - 1]
    rest = key[end + 1:]
    if rest.startswith(b'\x01\x01\x01'):
        assert not letters and rest[3:5] == b'\x80\x0f' and rest[5] == 6, key.hex()
        return ('unprintable', b'', b'', rest[6:], '')
    kana = ''
    if b'\x01\x01' in rest:
        at = rest.index(b'\x01\x01')
        tail = rest[at + 2:]
        assert tail.endswith(KANA_SUFFIX), key.hex()
        kana = {b'': 'kana', b'\xa0': 'small-kana'}[tail[:-len(KANA_SUFFIX)]]
        rest = rest[:at]
    if not letters:
        if not rest:
            return None
        assert len(rest) == 2 and rest[0] == 2, key.hex()
        return ('mark', b'', rest[1:], b'', kana)
    if rest:
        assert rest[:2] == b'\x02\x02', key.hex()
        return ('accented', letters, rest[2:], b'', kana)
    return ('letter', letters, b'', b'', kana)


def main(mdb, order, out):
    listed = names(order)
    chain = max(leaf_chains(mdb), key=len)
    if len(chain) != len(listed):
        sys.exit('the index does not hold one entry per listed name')
    keys = {}
    for name, entry in zip(listed, chain):
        keys.setdefault(name, entry[1:-5])
    lines = []
    for unit in list(range(1, 0xD800)) + list(range(0xE000, 0x10000)):
        c = codes(keys['Xa' + chr(unit) + 'a'])
        if c is None:
            continue
        kind, letters, accent, code, kana = c
        lines.append('%04X\t%s\t%s\t%s\t%s\n' % (
            unit, kind, (letters or code).hex(' '), accent.hex(' '), kana))
    with open(out, 'w', encoding='utf-8', newline='\n') as f:
        f.write('# What the engine\'s General sort order writes for each UTF-16 code unit in\n'
                '# an index key, read from the index of "Xa" c "a" for every BMP character\n'
                '# by platform/jet/collation_codes_from_index.py. Units not listed write\n'
                '# nothing. The weighted characters are those of Unicode 2.1 (and a few\n'
                '# later ones), as the engine\'s own table was made with that version.\n'
                '# unicode 2.1.0\n'
                '# unit, kind, letter bytes (an unprintable\'s code), accent bytes, kana\n')
        f.writelines(lines)
    print('%d units' % len(lines), file=sys.stderr)


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
