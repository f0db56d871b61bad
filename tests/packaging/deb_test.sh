#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the source package and both binary packages with dpkg-buildpackage
# from a scratch copy of the files git tracks and an upstream archive of the
# same files (as the dist target packs them), runs lintian on them, checks
# each package's control data and file list, installs both into a scratch
# root with dpkg, runs the installed kelvaro-sort on the table of cases in
# debian/tests/kelvaro-sort and the installed kelvaro through
# debian/tests/kelvaro-window (when the X tools are there), and removes both
# again.
#
#   deb_test.sh SOURCE_DIR APPSTREAMCLI DESKTOP_FILE_VALIDATE
#
# Outside a git checkout there is no list of tracked files, and the test
# reports itself skipped (77).
set -uo pipefail

src=$1 appstreamcli=$2 desktop_file_validate=$3
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "$src is not a git checkout"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
step() { # name, command...: runs it with its output in a log, shown on failure
  local name=$1; shift
  if ! "$@" >"$scratch/$name.log" 2>&1; then
    tail -n 60 "$scratch/$name.log"
    echo "FAIL: $name"
    exit 1
  fi
}

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
upstream=${version%-*}
arch=$(dpkg --print-architecture)
tree=$scratch/kelvaro-$upstream

# ---- build from the tracked files as they are in the working tree
mkdir -p "$tree"
(cd "$src" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$tree" \
  || { echo "FAIL: copying the tracked files"; exit 1; }
tar -C "$scratch" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
  -cJf "$scratch/kelvaro_$upstream.orig.tar.xz" "kelvaro-$upstream" \
  || { echo "FAIL: the upstream archive"; exit 1; }
jobs=$(nproc); [ "$jobs" -le 8 ] || jobs=8
# The build tree's own tests have run already; the package build skips them.
(cd "$tree" && step dpkg-buildpackage env DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
  dpkg-buildpackage -us -uc -Pnocheck) || exit 1

changes=$scratch/kelvaro_${version}_$arch.changes
[ "$(cat "$tree/debian/source/format")" = "3.0 (quilt)" ] || fail "source format $(cat "$tree/debian/source/format")"
for f in "$changes" "$scratch/kelvaro_$version.dsc" "$scratch/kelvaro_$version.debian.tar.xz"; do
  [ -f "$f" ] || fail "dpkg-buildpackage made no $(basename "$f")"
done
declare -A deb
for pkg in kelvaro kelvaro-sort; do
  deb[$pkg]=$scratch/${pkg}_${version}_$arch.deb
  [ -f "${deb[$pkg]}" ] || { echo "FAIL: no package $pkg"; ls "$scratch"; exit 1; }
done

# ---- lintian: the source package, both packages and their debug symbols
lintian --pedantic -I --color never "$changes" >"$scratch/lintian.log" 2>&1
lintian_rc=$?
grep -v '^running with root privileges' "$scratch/lintian.log"
[ "$lintian_rc" -eq 0 ] || fail "lintian exit code $lintian_rc"
if grep -qE '^[EWIPXO]: ' "$scratch/lintian.log"; then
  fail "lintian has something to say"
else
  echo "lintian --pedantic -I: no tags"
fi

# ---- control data
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
for pkg in kelvaro kelvaro-sort; do
  echo "-- $pkg: $(stat -c %s "${deb[$pkg]}") bytes"
  dpkg-deb -f "${deb[$pkg]}"
  [ "$(field "$pkg" Package)" = "$pkg" ] || fail "$pkg: Package is '$(field "$pkg" Package)'"
  [ "$(field "$pkg" Version)" = "$version" ] || fail "$pkg: Version is '$(field "$pkg" Version)'"
  [ "$(field "$pkg" Architecture)" = "$arch" ] || fail "$pkg: Architecture is '$(field "$pkg" Architecture)'"
  for name in Maintainer Installed-Size Section Priority Description; do
    [ -n "$(field "$pkg" $name)" ] || fail "$pkg: no $name"
  done
done
depends_of() { echo ",$(field "$1" Depends | tr -d ' '),"; }
has() { [[ $1 == *",$2,"* || $1 == *",$2("* ]]; }
sort_depends=$(depends_of kelvaro-sort)
for lib in libc6 libicu72 libstdc++6; do
  has "$sort_depends" "$lib" || fail "kelvaro-sort: Depends lacks $lib"
done
[[ $sort_depends != *libqt* && $sort_depends != *qscintilla* ]] \
  || fail "kelvaro-sort: Depends pulls in Qt: $sort_depends"
app_depends=$(depends_of kelvaro)
for lib in libc6 libicu72 libqt6widgets6; do
  has "$app_depends" "$lib" || fail "kelvaro: Depends lacks $lib"
done
# QScintilla is built into the program (third_party/qscintilla).
[[ $app_depends != *qscintilla* ]] || fail "kelvaro: Depends pulls in the system's QScintilla: $app_depends"
has ",$(field kelvaro Recommends | tr -d ' ')," kelvaro-sort || fail "kelvaro: does not recommend kelvaro-sort"

# ---- file lists: every file of each package, nothing more
files_of() { dpkg-deb --fsys-tarfile "${deb[$1]}" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort; }
expect_files() { # package, file...
  local pkg=$1; shift
  local want
  want=$(printf '%s\n' "$@" | sort)
  diff <(echo "$want") <(files_of "$pkg") >"$scratch/files.diff" \
    || { fail "$pkg: files differ (< expected, > packaged)"; cat "$scratch/files.diff"; }
}
id=io.github.kelvaro.Kelvaro
expect_files kelvaro-sort \
  /usr/bin/kelvaro-sort \
  /usr/share/doc/kelvaro-sort/changelog.Debian.gz \
  /usr/share/doc/kelvaro-sort/copyright \
  /usr/share/lintian/overrides/kelvaro-sort \
  /usr/share/locale/de/LC_MESSAGES/kelvaro-sort.mo \
  /usr/share/man/man1/kelvaro-sort.1.gz
expect_files kelvaro \
  /usr/bin/kelvaro \
  /usr/share/applications/$id.desktop \
  /usr/share/doc/kelvaro/changelog.Debian.gz \
  /usr/share/doc/kelvaro/copyright \
  /usr/share/icons/hicolor/16x16/apps/$id.png \
  /usr/share/icons/hicolor/32x32/apps/$id.png \
  /usr/share/icons/hicolor/48x48/apps/$id.png \
  /usr/share/icons/hicolor/scalable/apps/$id.svg \
  /usr/share/kelvaro/hilfe.html \
  /usr/share/lintian/overrides/kelvaro \
  /usr/share/man/man1/kelvaro.1.gz \
  /usr/share/metainfo/$id.metainfo.xml

# ---- install both into a scratch root
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log="$scratch/dpkg.log" --force-not-root --force-depends "$@"; }
step dpkg-install dpkg_root -i "${deb[kelvaro-sort]}" "${deb[kelvaro]}"
for pkg in kelvaro kelvaro-sort; do
  [ "$(dpkg-query --root="$root" -W -f='${Status}' "$pkg")" = "install ok installed" ] \
    || fail "$pkg is not installed in the scratch root"
done

"$desktop_file_validate" "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
"$appstreamcli" validate-tree --no-net "$root" >"$scratch/tree.log" 2>&1 || { cat "$scratch/tree.log"; fail "appstream tree"; }
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/$id.desktop")
[ "$icon" = "$id" ] || fail "desktop entry names icon '$icon'"
for page in kelvaro kelvaro-sort; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH' || fail "manual page $page"
done

# The table of cases, on the kelvaro-sort the package installed.
PATH=$root/usr/bin:$PATH AUTOPKGTEST_TMP=$scratch "$tree/debian/tests/kelvaro-sort" || fail "installed kelvaro-sort"
# The window's autopkgtest, where the X tools are at hand.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null; then
  mkdir -p "$scratch/window"
  PATH=$root/usr/bin:$PATH AUTOPKGTEST_TMP=$scratch/window "$tree/debian/tests/kelvaro-window" || fail "installed kelvaro"
else
  echo "the window's autopkgtest skipped: xvfb-run, xdotool or xprop is missing"
fi
[ "$(PATH=$root/usr/bin:$PATH kelvaro-sort --version | head -n 1)" = "kelvaro-sort (Kelvaro) $upstream" ] \
  || fail "--version is not $upstream"

# ---- removal leaves nothing behind
step dpkg-purge dpkg_root --purge kelvaro kelvaro-sort
left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "purge left $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "packages ${deb[kelvaro]##*/} and ${deb[kelvaro-sort]##*/} OK"
