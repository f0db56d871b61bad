#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# appstreamcli validate --pedantic on the AppStream data, which must say
# nothing but two notes that are known and wanted:
# - cid-contains-uppercase-letter: the id is the desktop file name the window
#   reports, io.github.kelvaro.Kelvaro, in the usual reverse-DNS form;
# - before AppStream 1.0, unknown-tag for <developer>, the 1.0 form, kept
#   next to <developer_name> for the older readers (and after 1.0 the note
#   that <developer_name> is deprecated).
#
#   metainfo_test.sh APPSTREAMCLI METAINFO
set -uo pipefail

appstreamcli=$1 metainfo=$2
report=$("$appstreamcli" validate --no-net --pedantic "$metainfo" 2>&1)
rc=$?
echo "$report"
[ "$rc" -eq 0 ] || { echo "FAIL: appstreamcli exit code $rc"; exit 1; }
unexpected=$(grep -E '^[EWIP]: ' <<<"$report" \
  | grep -vE '^P: [^ ]+ cid-contains-uppercase-letter io\.github\.kelvaro\.Kelvaro$' \
  | grep -vE '^I: [^ ]+ unknown-tag developer$' \
  | grep -vE '^I: [^ ]+ developer-name-tag-deprecated')
if [ -n "$unexpected" ]; then
  echo "FAIL: appstreamcli reports"
  echo "$unexpected"
  exit 1
fi
echo "metainfo: nothing but the known notes"
