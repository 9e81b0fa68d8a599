#!/bin/sh
# The README's qvstat command as it prints it, installed with cmake
# --install, on a made-up BBS with a made-up history: it prints what the
# README says and writes the page and the files beside it. Then the nightly
# script with its page line uncommented writes the page too.
#
#   qvstat_readme_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
case "${QUORVEL_CROSS_BUILD:-}" in
  TRUE | ON | 1)
    echo "skipped: a cross build's programs run only under their emulator"
    exit 77
    ;;
esac
if ! command -v python3 >/dev/null; then
  echo "skipped: no python3 to lay out the sample BBS with"
  exit 77
fi
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null
srv=$tmp/srv/bbs
bbs=$srv/c/TG
python3 "$src/tools/make_sample_bbs" "$srv" >/dev/null
python3 "$src/tools/make_history" "$bbs" 1 8

"$src/tools/readme-block" qvstat-page |
  sed "s,/srv/bbs,$srv,g" >"$tmp/commands"
env -i PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 /bin/sh -e \
  "$tmp/commands" >"$tmp/out" || {
  cat "$tmp/out"
  fail "the README's qvstat command failed"
}
"$src/tools/readme-block" qvstat-output >"$tmp/printed"
# The README's block starts at the banner, after the run's blank first line.
sed '1{/^$/d}' "$tmp/out" >"$tmp/shown"
cmp -s "$tmp/shown" "$tmp/printed" || {
  diff "$tmp/printed" "$tmp/shown" || true
  fail "qvstat does not print what the README says"
}
for file in doors.htm QVHIST.CSV QVMONTH.CSV QVTOP10.TXT; do
  ls "$bbs/www" | grep -qix "$file" || fail "no $file in www"
done

# The nightly script, its last line uncommented, beside the BBS.
examples=$prefix/share/doc/quorvel/examples
sed 's,^#\("${quorvel%/\*}/qvstat"\),\1,' "$examples/quorvel-nightly" \
  >"$srv/quorvel-nightly"
grep -q '^"${quorvel%/\*}/qvstat" WWW/DOORS.HTM$' "$srv/quorvel-nightly" ||
  fail "no page line to uncomment in quorvel-nightly"
rm -rf "$bbs/www"
mkdir "$bbs/WWW"
(cd "$bbs" && (cd "$bbs" && QUORVEL_DRIVE_C=$srv/c "$prefix/bin/qvset" >/dev/null) &&
  env -i PATH=/usr/bin:/bin QUORVEL_DRIVE_C="$srv/c" \
    /bin/sh "$srv/quorvel-nightly" 'c:\tg\text\logon.msg' >"$tmp/night") || {
  cat "$tmp/night"
  fail "the nightly script with its page line failed"
}
grep -q 'writing WWW/DOORS.HTM' "$tmp/night" && [ -s "$bbs/WWW/DOORS.HTM" ] ||
  fail "the nightly script wrote no page"
echo "qvstat as the README prints it, and the nightly page line, work"
