#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the benchmark word lists into a folder: the German list shuffled
(356,010 lines, "shuffled"), ten copies of it, each with its own suffix,
shuffled (3,560,100 lines, "tenfold"), and every third word in four case
variants, shuffled ("case-variants"). With --huge also a hundred copies
(35,601,000 lines, "hundredfold"), made the same way. The seed is fixed, so
every run sorts the same files."""
import random
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
huge = "--huge" in sys.argv[1:]
dict_path, work = args[0], args[1]
with open(dict_path, encoding="utf-8") as f:
    words = [w for w in f.read().split("\n") if w]


def write(name, lines):
    with open(f"{work}/{name}", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def copies(count, rng):
    suffixes = [""] + [str(i) for i in range(count - 1)]
    lines = [w + s for s in suffixes for w in words]
    rng.shuffle(lines)
    return lines


rng = random.Random(20240611)
shuffled = words[:]
rng.shuffle(shuffled)
write("shuffled", shuffled)
write("tenfold", copies(10, rng))
variants = []
for w in words[::3]:
    variants += [w, w.lower(), w.upper(), w[:1].upper() + w[1:].lower()]
rng.shuffle(variants)
write("case-variants", variants)
if huge:
    write("hundredfold", copies(100, rng))
