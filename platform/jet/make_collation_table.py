#!/usr/bin/env python3
"""Derives the weights of the engine's General sort order from the list of
"Xa?b" for every character U+0001..U+FFFF in the engine's order, and writes
them as JetCollationTable.cpp.

The list gives each character's place among all the others. What it is made
of follows from the shape of the engine's keys (see JetCollation.cpp):
- the rank of "Xab" itself: characters ranked with it carry no weight;
- between "Xab" and "Xabb": first the characters weighted only after the
  letters and accents (controls, apostrophes, hyphens, dashes), then the
  combining marks, each adding to the accent of the letter before it;
- everything else is a letter (or digit, symbol, space) with a primary
  weight. Neighbours that are the same letter once accents, case, width and
  compatibility forms are folded (by Unicode decomposition, or by the
  character's name "... LETTER X WITH ...") share a primary weight and differ
  by their accent weight, which is the sum of their combining marks' weights
  where that keeps the list's order; a character that sits between two
  forms of one letter is a form of that letter too;
- ligatures and compatibility sequences expand to the weights of the letters
  they spell when that gives their place in the list, and are a letter of
  their own otherwise.

usage (from the source tree; the test collation_table does the same):
    platform/jet/make_collation_table.py tests/data/collation-bmp.order.tsv \
        platform/jet/JetCollationTable.cpp \
        --check tests/data/collation-letters.order.tsv tests/data/collation-marks.order.tsv
    clang-format -i platform/jet/JetCollationTable.cpp
It refuses to write the table when the derived weights do not give every
list's order.
"""
import unicodedata as ud
import sys
import re

def unesc(s):
    out = []
    i = 0
    while i < len(s):
        c = s[i]
        if c == '\\':
            n = s[i + 1]
            if n == 'u':
                out.append(chr(int(s[i + 2:i + 6], 16)))
                i += 6
                continue
            out.append({'t': '\t', 'n': '\n', 'r': '\r', '\\': '\\'}[n])
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)

def load(path):
    rows = []
    with open(path, encoding='utf-8', newline='') as f:
        for line in f.read().split('\n'):
            if line:
                r, n = line.split('\t', 1)
                rows.append((int(r), unesc(n)))
    return rows

IGNORED, PRIMARY, EXPANSION, MODIFIER, UNPRINTABLE = range(5)

EXPLICIT_EXPANSIONS = {'æ': 'ae', 'Æ': 'ae', 'œ': 'oe', 'Œ': 'oe', 'ß': 'ss', }

def marks_of(c):
    return [m for m in ud.normalize('NFKD', c) if ud.category(m).startswith('M')]

def fold(c):
    s = ''.join(m for m in ud.normalize('NFKD', c) if not ud.category(m).startswith('M'))
    return s.casefold()

def derive(bmp_path, K=8):
    rows = load(bmp_path)
    rank = {}
    ref = None
    for r, n in rows:
        if len(n) == 3:
            ref = r
        else:
            rank[n[2]] = r
    # In "Xa?b" a character weighted after the accents and a combining mark
    # of small weight both sort between "Xab" and "Xabb"; the list alone
    # cannot tell them apart. The marks begin with the Arabic fathatan
    # (U+064B), the first combining mark of the list; before it come only
    # controls, apostrophes, hyphens and dashes.
    first_mod = rank['\u064B']
    rank_b = rank['b']
    groups = {}
    for c, r in rank.items():
        groups.setdefault(r, []).append(c)
    granks = sorted(groups)
    table = {}
    # unprintables and modifiers
    unp = [r for r in granks if ref < r < first_mod]
    mods = [r for r in granks if first_mod <= r < rank_b]
    for i, r in enumerate(unp):
        for c in groups[r]:
            table[c] = (UNPRINTABLE, i + 1)
    mvalue = {}
    for i, r in enumerate(mods):
        for c in groups[r]:
            table[c] = (MODIFIER, K * (i + 1))
            mvalue[c] = K * (i + 1)
    for c in groups[ref]:
        table[c] = (IGNORED,)
    inline_groups = [r for r in granks if r < ref or r >= rank_b]
    return rows, rank, ref, groups, inline_groups, table, mvalue

def ideal_extra(c, mvalue):
    ms = marks_of(c)
    if not ms or any(m not in mvalue for m in ms):
        return None
    return 2 + sum(mvalue[m] for m in ms)

def walk(inline_groups, groups, exclude, mvalue):
    """Gives each non-excluded inline character a unit and an extra."""
    seq = []
    for r in inline_groups:
        cs = [c for c in groups[r] if c not in exclude]
        if cs:
            seq.append((r, cs))
    classes = {}
    for r, cs in seq:
        for c in cs:
            if marks_of(c) and len(fold(c)) == 1:
                classes.setdefault(fold(c), set()).add(c)
    accented_bases = {f for f, m in classes.items() if len(m) >= 2}
    units = []  # list of base folds, index = unit number
    assign = {}
    cur_base = None
    cur_unit = -1
    last_extra = 0
    for gi, (r, cs) in enumerate(seq):
        folds = set().union(*(folds_of(c) for c in cs))
        variant = cur_base is not None and bool(cur_base & folds)
        if not variant and cur_base is not None:
            # Look ahead for a later variant of the current base before the
            # next base character of another letter.
            for r2, cs2 in seq[gi + 1:gi + 61]:
                f2 = set().union(*(folds_of(c) for c in cs2))
                if cur_base & f2:
                    variant = True
                    break
                if f2 & accented_bases:
                    break
        if variant:
            ideals = [ideal_extra(c, mvalue) for c in cs]
            ideals = [v for v in ideals if v is not None]
            e = max([last_extra + 1] + ideals)
            last_extra = e
        else:
            units.append(r)
            cur_unit = len(units) - 1
            cur_base = set(folds)
            e = 2
            last_extra = 2
        for c in cs:
            assign[c] = (cur_unit, e)
    return units, assign

def named_base(c):
    name = ud.name(c, '')
    m = re.match(r'^(.*) (SMALL|CAPITAL) LETTER (DOTLESS )?(.+?)( WITH .*)?$', name)
    if not m or not (m.group(3) or m.group(5)):
        return None
    try:
        return fold(ud.lookup(m.group(1) + ' SMALL LETTER ' + m.group(4)))
    except KeyError:
        try:
            return fold(ud.lookup(m.group(1) + ' CAPITAL LETTER ' + m.group(4)))
        except KeyError:
            return None

# Letters that sort after every word their compatibility form begins: the
# long s comes after ss and st, so it is a letter of its own.
OWN_LETTERS = {'ſ'}

_folds = {}
def folds_of(c):
    if c in _folds:
        return _folds[c]
    f = fold(c) if c not in OWN_LETTERS else c
    a = ''.join(ch for ch in f if ch.isalnum())
    out = {f, a} if a else {f}
    n = named_base(c)
    if n:
        out.add(n)
    _folds[c] = out
    return out

def fold2(c):
    return ''.join(EXPLICIT_EXPANSIONS.get(ch, ch) for ch in fold(c))

def expansion_candidates(rank):
    out = []
    for c in rank:
        if c in EXPLICIT_EXPANSIONS or len(fold2(c)) >= 2:
            out.append(c)
    return out

def build(bmp_path, K=8, verbose=False):
    rows, rank, ref, groups, inline_groups, base_table, mvalue = derive(bmp_path, K)
    cands = [c for c in expansion_candidates(rank) if c not in base_table]
    exclude = set(cands)
    for attempt in range(4):
        units, assign = walk(inline_groups, groups, exclude, mvalue)
        table = dict(base_table)
        for c, (u, e) in assign.items():
            table[c] = (PRIMARY, u, e)
        # expansions
        good = set()
        for c in list(exclude):
            parts = []
            ok = True
            for ch in fold2(c):
                t = table.get(ch)
                if t is None or t[0] not in (PRIMARY, IGNORED, MODIFIER):
                    ok = False
                    break
                if t[0] == PRIMARY:
                    parts.append(t[1])
            if not ok or not parts:
                continue
            e = ideal_extra(c, mvalue)
            if e is None:
                e = 2
            table[c] = (EXPANSION, tuple(parts), e)
        # verify expansions against neighbours
        plain = sorted((rank[c], key('Xa' + c + 'b', table)) for c in rank if c not in exclude)
        plain.append((ref, key('Xab', table)))
        plain.sort()
        import bisect
        prank = [r for r, _ in plain]
        bad = set()
        for c in exclude:
            if c not in table or table[c][0] != EXPANSION:
                bad.add(c)
                continue
            r = rank[c]
            k = key('Xa' + c + 'b', table)
            lo = bisect.bisect_left(prank, r)
            hi = bisect.bisect_right(prank, r)
            if lo > 0 and not plain[lo - 1][1] < k:
                bad.add(c)
            elif hi < len(plain) and not k < plain[hi][1]:
                bad.add(c)
            elif any(plain[i][1] != k for i in range(lo, hi)):
                bad.add(c)
        if verbose:
            print('attempt', attempt, 'expansions', len(exclude) - len(bad), 'rejected', len(bad), file=sys.stderr)
        if not bad:
            break
        exclude -= bad
    return table, rank, ref

def key(s, table):
    s = s.rstrip(' ')
    prims = []
    extras = None
    num_chars = 0
    prefix = 0
    unps = []
    offset = 0
    for c in s:
        t = table.get(c, (IGNORED,))
        cur = offset
        kind = t[0]
        ext = None
        if kind == PRIMARY:
            prims.append(t[1] + 2)
            offset += 1
            if t[2] > 2:
                ext = t[2]
        elif kind == EXPANSION:
            prims.extend(u + 2 for u in t[1])
            offset += 1
            if t[2] > 2:
                ext = t[2]
        if ext is not None or kind == MODIFIER:
            if extras is None:
                extras = []
            if num_chars < cur:
                extras.extend([2] * (cur - num_chars))
                num_chars = cur
            if ext is not None:
                extras.append(ext)
                num_chars += 1
            elif extras:
                extras[-1] += t[1]
            else:
                extras.append(t[1])
                prefix = 1
        if kind == UNPRINTABLE:
            pos = cur
            if extras is not None:
                pos = len(extras) + (cur - num_chars) - prefix
            unps.append(pos + 2)
            unps.append(t[1] + 1)
    out = prims + [1]
    if extras:
        while extras and extras[-1] == 2:
            extras.pop()
        out += extras
    if unps:
        out += [1] + unps
    return tuple(out)


BLOCK = 128


def emit(table, out_path):
    """Writes the two-stage table of every UTF-16 code unit."""
    expansions = []
    expansion_index = {}
    entries = []
    for u in range(0x10000):
        t = table.get(chr(u)) if not 0xD800 <= u < 0xE000 else None
        if t is None or t[0] == IGNORED:
            entries.append((0, 0, IGNORED))
        elif t[0] == PRIMARY:
            entries.append((t[1], t[2], PRIMARY))
        elif t[0] == EXPANSION:
            if t[1] not in expansion_index:
                expansion_index[t[1]] = len(expansions)
                expansions.append(t[1])
            entries.append((expansion_index[t[1]], t[2], EXPANSION))
        elif t[0] == MODIFIER:
            entries.append((0, t[1], MODIFIER))
        else:
            entries.append((t[1], 0, UNPRINTABLE))
    blocks = []
    block_id = {}
    block_of = []
    for b in range(0x10000 // BLOCK):
        blk = tuple(entries[b * BLOCK:(b + 1) * BLOCK])
        if blk not in block_id:
            block_id[blk] = len(blocks)
            blocks.append(blk)
        block_of.append(block_id[blk])
    for w, e, k in entries:
        assert w < 1 << 16 and e < 1 << 13
    with open(out_path, 'w', encoding='utf-8', newline='\n') as f:
        f.write('// The weights of every UTF-16 code unit in the engine\'s General sort order.\n')
        f.write('// Written by make_collation_table.py from tests/data/collation-bmp.order.tsv;\n')
        f.write('// regenerate rather than edit (then clang-format -i).\n')
        f.write('#include "JetCollationTable.h"\n\nnamespace orv::jetcollation {\n\nnamespace {\n\n')
        f.write('constexpr std::uint16_t kBlockOf[%d] = {%s};\n\n'
                % (len(block_of), ', '.join(str(b) for b in block_of)))
        f.write('// weight | extra << 16 | kind << 29\n')
        f.write('constexpr std::uint32_t kBlocks[%d][%d] = {\n' % (len(blocks), BLOCK))
        for blk in blocks:
            f.write('    {%s},\n' % ', '.join(str(w | e << 16 | k << 29) for w, e, k in blk))
        f.write('};\n\n')
        f.write('constexpr Expansion kExpansions[%d] = {\n' % len(expansions))
        for units in expansions:
            f.write('    {%d, {%s}},\n' % (len(units), ', '.join(str(x) for x in units)))
        f.write('};\n\n} // namespace\n\n')
        f.write('CharWeight charWeight(char16_t unit)\n{\n'
                '    const std::uint32_t v = kBlocks[kBlockOf[unit / %d]][unit %% %d];\n'
                '    return {static_cast<std::uint16_t>(v & 0xFFFF),\n'
                '        static_cast<std::uint16_t>((v >> 16) & 0x1FFF), static_cast<Kind>(v >> 29)};\n'
                '}\n\n' % (BLOCK, BLOCK))
        f.write('const Expansion &expansion(std::uint16_t index)\n{\n'
                '    return kExpansions[index];\n}\n\n')
        f.write('std::size_t expansionCount()\n{\n    return %d;\n}\n\n' % len(expansions))
        f.write('} // namespace orv::jetcollation\n')
    return len(blocks), len(expansions)


def check(table, paths):
    """Every list in `paths` must be in key order, equal ranks equal keys."""
    bad = 0
    for path in paths:
        rows = load(path)
        for (r1, n1), (r2, n2) in zip(rows, rows[1:]):
            k1, k2 = key(n1, table), key(n2, table)
            if not ((k1 == k2) if r1 == r2 else (k1 < k2)):
                bad += 1
        print(path, 'pairs out of order:', bad, file=sys.stderr)
    return bad


if __name__ == '__main__':
    import argparse
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument('bmp', help='collation-bmp.order.tsv')
    p.add_argument('output', help='JetCollationTable.cpp to write')
    p.add_argument('--check', nargs='*', default=[],
                   help='further .order.tsv lists that the derived order must give')
    a = p.parse_args()
    table, _, _ = build(a.bmp, verbose=True)
    if check(table, [a.bmp] + a.check):
        sys.exit('the derived weights do not give the lists\' order')
    print('blocks %d, expansions %d' % emit(table, a.output), file=sys.stderr)
