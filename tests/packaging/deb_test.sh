#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks its control data and
# contents, unpacks it into a scratch root and runs the kelvaro-sort found there.
#
#   deb_test.sh BUILD_DIR CPACK APPSTREAMCLI PROGRAM...
#
# PROGRAM lists the programs the build defines; without kelvaro-sort there is
# nothing to run yet, and the test reports itself skipped (77).
set -uo pipefail

build=$1 cpack=$2 appstreamcli=$3
shift 3
programs=" $* "
if [[ $programs != *" kelvaro-sort "* ]]; then
  echo "kelvaro-sort is not part of this build yet"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one package, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# ---- control data
control=$(dpkg-deb -f "$deb")
echo "$control"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kelvaro ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Version)" ] || fail "no Version"
depends=",$(field Depends | tr -d ' '),"
needs=(libc6 libicu72)
if [[ $programs == *" kelvaro "* ]]; then
  needs+=(libqt6widgets6 libqscintilla2-qt6-15)
fi
for pkg in "${needs[@]}"; do
  [[ $depends =~ ,$pkg[,\(] ]] || fail "Depends lacks $pkg"
done

# ---- contents
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/kelvaro-sort
  ./usr/share/applications/io.github.kelvaro.Kelvaro.desktop
  ./usr/share/metainfo/io.github.kelvaro.Kelvaro.metainfo.xml
  ./usr/share/icons/hicolor/16x16/apps/kelvaro.png
  ./usr/share/icons/hicolor/32x32/apps/kelvaro.png
  ./usr/share/icons/hicolor/48x48/apps/kelvaro.png
  ./usr/share/icons/hicolor/scalable/apps/kelvaro.svg
  ./usr/share/man/man1/kelvaro.1.gz
  ./usr/share/man/man1/kelvaro-sort.1.gz
)
[[ $programs == *" kelvaro "* ]] && expected+=(./usr/bin/kelvaro)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
done

# ---- the unpacked tree
root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
desktop-file-validate "$root/usr/share/applications/io.github.kelvaro.Kelvaro.desktop" || fail "desktop entry"
"$appstreamcli" validate-tree --no-net "$root" >"$scratch/tree.log" 2>&1 || { cat "$scratch/tree.log"; fail "appstream tree"; }
for page in kelvaro kelvaro-sort; do
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH' || fail "manual page $page"
done

# ---- the installed kelvaro-sort
tool=$root/usr/bin/kelvaro-sort
export LC_ALL=de_DE.UTF-8
# name | arguments | input (printf) | expected standard output (printf) | exit code | standard error begins with
cases=(
  "ascending||Zug\nÄpfel\nZug\nBrot\n|Äpfel\r\nBrot\r\nZug\r\n|0|"
  "descending|-r|Zug\nÄpfel\nZug\nBrot\n|Zug\r\nBrot\r\nÄpfel\r\n|0|"
  "utf-16 in, utf-16 out||\xff\xfeb\0\n\0a\0|\xff\xfea\0\r\0\n\0b\0\r\0\n\0|0|"
  "missing file|$scratch/none.txt|||1|kelvaro-sort: $scratch/none.txt: "
  "unknown option|--bogus|||2|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name args input want code errstart <<<"$row"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  printf "$input" | "$tool" $args >"$scratch/out.bin" 2>"$scratch/err.txt"
  rc=$?
  [ "$rc" -eq "$code" ] || fail "$name: exit code $rc, expected $code ($(cat "$scratch/err.txt"))"
  if [ "$code" -eq 0 ]; then
    printf "$want" >"$scratch/want.bin"
    cmp -s "$scratch/out.bin" "$scratch/want.bin" || fail "$name: output $(od -An -c "$scratch/out.bin" | tr -s ' ')"
  fi
  if [ -n "$errstart" ]; then
    [[ $(head -n 1 "$scratch/err.txt") == "$errstart"* ]] || fail "$name: message '$(cat "$scratch/err.txt")'"
  fi
  [ "$code" -ne 2 ] || [ -s "$scratch/err.txt" ] || fail "$name: no hint"
done

# -o writes the file in place and nothing to standard output.
printf 'b\na\n' >"$scratch/list.txt"
"$tool" -o "$scratch/list.txt" "$scratch/list.txt" >"$scratch/out.bin" || fail "-o: exit code $?"
printf 'a\r\nb\r\n' | cmp -s - "$scratch/list.txt" || fail "-o: file holds $(od -An -c "$scratch/list.txt")"
[ ! -s "$scratch/out.bin" ] || fail "-o: wrote to standard output"
"$tool" --version | grep -q . || fail "--version prints nothing"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package $(basename "$deb") OK"
