#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The dist target writes NAME.tar.xz with exactly the files git tracks in the
# commit checked out, under one folder NAME/, with their modes.
#
#   source_archive_test.sh SOURCE_DIR BUILD_DIR CMAKE NAME
#
# Outside a git checkout there is no such target; the test reports itself
# skipped (77).
set -uo pipefail

src=$1 build=$2 cmake=$3 name=$4
if ! git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "$src is not a git checkout"
  exit 77
fi
archive=$build/$name.tar.xz
rm -f "$archive"
"$cmake" --build "$build" --target dist || { echo "FAIL: the dist target"; exit 1; }
[ -f "$archive" ] || { echo "FAIL: no $archive"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
xz -t "$archive" || fail "$archive is not xz"
listed=$(tar -tJf "$archive" | grep -v '/$' | sort)
tracked=$(git -C "$src" ls-tree -r --name-only HEAD | sed "s|^|$name/|" | sort)
diff <(echo "$tracked") <(echo "$listed") || fail "archive differs from the tracked files (< tracked, > archived)"
# Executables stay executable.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tar -xJf "$archive" -C "$scratch"
for script in test debian/rules debian/tests/kelvaro-sort debian/tests/kelvaro-window scripts/check-chroot; do
  [ -x "$scratch/$name/$script" ] || fail "$script is not executable in the archive"
done
# The same commit gives the same bytes.
first=$(sha256sum <"$archive")
"$cmake" --build "$build" --target dist >/dev/null || fail "the dist target, again"
[ "$(sha256sum <"$archive")" = "$first" ] || fail "a second archive of the same commit differs"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "$name.tar.xz: $(echo "$listed" | wc -l) files, the tracked ones"
