#!/usr/bin/env python3
"""Writes the benchmark word lists into a folder: the German list shuffled
(356,010 lines, "shuffled"), ten copies of it, each with its own suffix,
shuffled (3,560,100 lines, "tenfold"), and every third word in four case
variants, shuffled ("case-variants"). The seed is fixed, so every run sorts
the same files."""
import random
import sys

dict_path, work = sys.argv[1], sys.argv[2]
with open(dict_path, encoding="utf-8") as f:
    words = [w for w in f.read().split("\n") if w]


def write(name, lines):
    with open(f"{work}/{name}", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


rng = random.Random(20240611)
shuffled = words[:]
rng.shuffle(shuffled)
write("shuffled", shuffled)
tenfold = [w + s for s in ("", "0", "1", "2", "3", "4", "5", "6", "7", "8") for w in words]
rng.shuffle(tenfold)
write("tenfold", tenfold)
variants = []
for w in words[::3]:
    variants += [w, w.lower(), w.upper(), w[:1].upper() + w[1:].lower()]
rng.shuffle(variants)
write("case-variants", variants)
