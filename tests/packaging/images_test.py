#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The committed pictures: exact bitmap headers, the standard palette of the
16-colour ones, their transparent corner, and that scripts/make-images still
draws exactly the committed files.

    images_test.py SOURCE_ROOT
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = None

STANDARD16 = bytes.fromhex(
    "00000000 00008000 00800000 00808000 80000000 80008000 80800000 c0c0c000"
    "80808000 0000ff00 00ff0000 00ffff00 ff000000 ff00ff00 ffff0000 ffffff00")
FUCHSIA = 13

# name, width, height, bits per pixel, file size
BITMAPS = [
    ("splash.bmp", 472, 488, 8, 231414),
    ("mainicon32.bmp", 32, 32, 4, 630),
    ("mainicon16.bmp", 16, 16, 4, 246),
    ("confirm.bmp", 32, 32, 4, 630),
]

GENERATED = [
    "app/resources/splash.bmp",
    "app/resources/mainicon32.bmp",
    "app/resources/mainicon16.bmp",
    "app/resources/confirm.bmp",
    "app/resources/resources.qrc",
    "packaging/icons/kelvaro-16.png",
    "packaging/icons/kelvaro-32.png",
    "packaging/icons/kelvaro-48.png",
    "packaging/icons/kelvaro.svg",
]


def read(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


class Bitmaps(unittest.TestCase):
    def test_headers(self):
        for name, width, height, bits, size in BITMAPS:
            with self.subTest(name):
                data = read("app/resources/" + name)
                colours = 1 << bits
                offset = 14 + 40 + 4 * colours
                stride = (width * bits + 31) // 32 * 4
                self.assertEqual(len(data), size)
                expected = (b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
                            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits,
                                          0, stride * height, 3780, 3780, colours, 0))
                self.assertEqual(data[:54].hex(" "), expected.hex(" "))
                self.assertEqual(offset + stride * height, size)

    def test_sixteen_colours(self):
        for name, width, height, bits, _ in BITMAPS:
            if bits != 4:
                continue
            with self.subTest(name):
                data = read("app/resources/" + name)
                self.assertEqual(data[54:118], STANDARD16)
                # Bottom-up rows: the first pixel stored is the bottom-left one,
                # whose colour is the transparent one.
                self.assertEqual(data[118] >> 4, FUCHSIA)

    def test_resource_file(self):
        qrc = read("app/resources/resources.qrc").decode()
        self.assertIn('<qresource prefix="/">', qrc)
        for name, *_ in BITMAPS:
            with self.subTest(name):
                self.assertIn(f"<file>{name}</file>", qrc)


class Generator(unittest.TestCase):
    def test_reproduces_committed_files(self):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts/make-images"), out],
                           check=True)
            for path in GENERATED:
                with self.subTest(path):
                    with open(os.path.join(out, path), "rb") as f:
                        self.assertTrue(f.read() == read(path),
                                        f"{path} differs from what scripts/make-images draws")


if __name__ == "__main__":
    ROOT = sys.argv.pop(1)
    unittest.main(verbosity=1)
