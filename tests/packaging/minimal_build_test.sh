#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A build machine with a compiler, CMake and ICU, and nothing else, builds and
# installs kelvaro-sort: configure with the window and the tests off, under a
# PATH without the test tools and with Qt, GoogleTest and Python 3 made
# unfindable for find_package, then build, install into a scratch root and
# check what landed there.
#
#   minimal_build_test.sh SOURCE_DIR CMAKE MAKE_PROGRAM
set -uo pipefail

src=$1 cmake=$2 make_program=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every program on the usual PATH but the ones the tests and the package
# checks use.
hidden='^(python3?([.0-9]*)?(-config)?|desktop-file-validate|appstreamcli|groff|troff|nroff|grotty|Xvfb|xvfb-run|xdotool|xprop|lintian|dpkg-buildpackage|git|msgfmt|xgettext|msgmerge)$'
bin=$scratch/bin
mkdir -p "$bin"
for dir in /usr/local/bin /usr/bin /bin; do
  [ -d "$dir" ] || continue
  for tool in "$dir"/*; do
    name=${tool##*/}
    [[ $name =~ $hidden ]] && continue
    [ -e "$bin/$name" ] || ln -s "$tool" "$bin/$name"
  done
done
ln -sf "$cmake" "$bin/cmake"
ln -sf "$make_program" "$bin/${make_program##*/}"
for tool in python3 desktop-file-validate appstreamcli groff; do
  if PATH=$bin command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is still on the PATH"
    exit 1
  fi
done

generator=()
[[ ${make_program##*/} == ninja* ]] && generator=(-G Ninja)
run() { env -i PATH="$bin" HOME="$scratch" LC_ALL=C.UTF-8 "$@"; }
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8

if ! run cmake -S "$src" -B "$scratch/build" "${generator[@]}" \
    -DKELVARO_GUI=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON -DCMAKE_DISABLE_FIND_PACKAGE_Git=ON \
    >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "FAIL: configure"
  exit 1
fi
# Nothing looked for a test tool.
for variable in DESKTOP_FILE_VALIDATE APPSTREAMCLI GROFF Python3_EXECUTABLE GTest_DIR GTEST_INCLUDE_DIR \
                Qt6_DIR QSCINTILLA_LIBRARY; do
  ! grep -q "^$variable:" "$scratch/build/CMakeCache.txt" || fail "configure looked for $variable"
done

if ! run cmake --build "$scratch/build" -j "$jobs" >"$scratch/build.log" 2>&1; then
  tail -n 40 "$scratch/build.log"
  echo "FAIL: build"
  exit 1
fi
root=$scratch/root
if ! run DESTDIR="$root" cmake --install "$scratch/build" --prefix /usr >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: install"
  exit 1
fi
installed=$(cd "$root" && find . ! -type d | sort)
want=$(printf '%s\n' ./usr/bin/kelvaro-sort ./usr/share/man/man1/kelvaro-sort.1)
[ "$installed" = "$want" ] || fail "installed files: $installed"
if ldd "$root/usr/bin/kelvaro-sort" | grep -qi 'qt'; then
  fail "kelvaro-sort links Qt"
fi
printf 'b\na\n' | LC_ALL=C.UTF-8 "$root/usr/bin/kelvaro-sort" | cmp -s - <(printf 'a\nb\n') \
  || fail "the installed kelvaro-sort does not sort"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "kelvaro-sort built and installed without the test tools"
