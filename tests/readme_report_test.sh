#!/bin/sh
# The report the README shows is the one the built programs write for the
# sample BBS, as tools/sample-run runs them: qvset, then quorvel, the report
# turned from code page 437 into UTF-8. The title line holds the date and
# time of the run, so it is left out.
#
#   readme_report_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if ! command -v python3 >/dev/null; then
  echo "skipped: no python3 to lay out the sample BBS with"
  exit 77
fi

bbs=$(python3 "$src/tools/make_sample_bbs" "$tmp/sample")
(cd "$bbs" && LC_ALL=C "$build/setup/qvset" >/dev/null &&
  LC_ALL=C "$build/stats/quorvel" 'c:\tg\text\logon.msg' >/dev/null) ||
  fail "the programs did not run on the sample BBS"
title='/Telegard Door Usage/d'
iconv -f CP437 -t UTF-8 "$bbs/TEXT/LOGON.MSG" | tr -d '\r' | sed "$title" \
  >"$tmp/written"
"$src/tools/readme-block" report "$src/README.md" | sed "$title" >"$tmp/shown"
grep -q 'Telegard Door Usage' "$bbs/TEXT/LOGON.MSG" ||
  fail "the report has no title line"
diff "$tmp/shown" "$tmp/written" ||
  fail "the README's report is not the one the sample BBS gets"
echo "the README's report is the sample BBS's"
