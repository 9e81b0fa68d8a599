#!/bin/sh
# The nightly schedule's examples as the operator's guide (doc/*.md) prints
# them, installed with cmake --install and filled in as the guide says, on a
# made-up BBS:
#
#   units    the systemd service and timer pass systemd-analyze verify
#            without a word, and the service's command, run the way the
#            service runs it, does the night's work
#   crontab  the guide's crontab lines, run the way cron runs them, do the
#            night's work; its node script (the emulator left out) runs
#   first-night  the README's first night, the editor and crontab -e left
#            out, on a new BBS: the door list, the first report and the
#            nightly script beside the BBS
#   rotation the script on the nights that used to lose or double a day: a
#            night with the machine off, a run killed before the rotation
#            and the script run again, a run that rolls nothing up (the
#            same day, a clock set back), a rotation that fails halfway,
#            and a caller still in a door at the roll-up
#
#   nightly_examples_test.sh units|crontab|first-night|rotation SOURCE_DIR BUILD_DIR
#
# With QUORVEL_INSTALLED_PREFIX set (/usr for the package), the programs and
# examples installed there are taken instead, and BUILD_DIR is not used.
set -eu
mode=$1 src=$2 build=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case "${QUORVEL_CROSS_BUILD:-}" in
  TRUE | ON | 1)
    echo "skipped: cron and systemd start the programs directly, and a cross build's programs run only under their emulator"
    exit 77
    ;;
esac
if ! command -v python3 >/dev/null; then
  echo "skipped: no python3 to lay out the sample BBS with"
  exit 77
fi
if [ "$mode" = units ] && ! command -v systemd-analyze >/dev/null; then
  echo "skipped: no systemd-analyze on this host to verify the units with"
  exit 77
fi

# The guide prints the installed examples as they are.
for file in quorvel-nightly quorvel-nightly.service quorvel-nightly.timer; do
  "$src/tools/readme-block" "doc/examples/$file" |
    cmp -s - "$src/doc/examples/$file" ||
    fail "the guide's $file is not doc/examples/$file"
done

prefix=${QUORVEL_INSTALLED_PREFIX:-}
if [ -z "$prefix" ]; then
  prefix=$tmp/usr
  cmake --install "$build" --prefix "$prefix" >/dev/null
fi
examples=$prefix/share/doc/quorvel/examples
grep -qx "quorvel=$prefix/bin/quorvel" "$examples/quorvel-nightly" ||
  fail "the installed quorvel-nightly does not call the installed quorvel"

# The guide's /srv/bbs: the BBS, with the nightly script put beside it as
# the guide says.
srv=$tmp/srv/bbs
bbs=$srv/c/TG
# The BBS as the night finds it: a door list, totals from a first run the
# day before, and the day's log. A copy of it, where quorvel alone runs,
# gives the night's figures.
run_quorvel() {
  (cd "$1/c/TG" && QUORVEL_DRIVE_C=$1/c LC_ALL=C \
    "$prefix/bin/quorvel" 'c:\tg\text\logon.msg' >/dev/null)
}
new_bbs() {
  rm -rf "$srv" "$tmp/expected"
  python3 "$src/tools/make_sample_bbs" "$srv" >/dev/null
  (cd "$bbs" && LC_ALL=C "$prefix/bin/qvset" >/dev/null)
  run_quorvel "$srv"
  printf '%s\r\n' "$(date -d yesterday +%m-%d-%Y)" >"$bbs/quorvel.dmf"
  cp -a "$srv" "$tmp/expected"
  run_quorvel "$tmp/expected"
  install -m 755 "$examples/quorvel-nightly" "$srv/"
  cp "$bbs/LOGS/SYSOP.LOG" "$tmp/old.log"
}
# A night's work, from what the run printed: a completed run (UTF-8 under
# LANG=C.UTF-8), the whole day's log rolled into the totals and reported,
# the old log kept, a new log of one line.
check_night() {
  grep -qx '■ complete' "$tmp/out" || {
    cat "$tmp/out"
    fail "$1: no UTF-8 '■ complete' line"
  }
  cmp -s "$bbs/quorvel.dax" "$tmp/expected/c/TG/quorvel.dax" ||
    fail "$1: the totals are not the day's log rolled up"
  # The rows under the title line, which holds the time of day.
  tail -n +3 "$tmp/expected/c/TG/TEXT/LOGON.MSG" >"$tmp/rows"
  tail -n +3 "$bbs/TEXT/LOGON.MSG" | cmp -s - "$tmp/rows" ||
    fail "$1: the report is not the day's"
  cmp -s "$tmp/old.log" "$bbs/LOGS/SYSOP.$(date -d yesterday +%Y%m%d)" ||
    fail "$1: the old log was not kept"
  [ "$(wc -l <"$bbs/LOGS/SYSOP.LOG")" = 1 ] &&
    grep -q '^[0-2][0-9]:[0-5][0-9] log started' "$bbs/LOGS/SYSOP.LOG" ||
    fail "$1: the new log is not one line"
}

case $mode in
units)
  mkdir "$tmp/units"
  for unit in quorvel-nightly.service quorvel-nightly.timer; do
    sed -e "s,/srv/bbs,$srv,g" -e "s,^User=.*,User=$(id -un)," \
      "$examples/$unit" >"$tmp/units/$unit"
  done
  service=$tmp/units/quorvel-nightly.service
  new_bbs
  verify() {
    systemd-analyze verify "$@" >"$tmp/verify" 2>&1 || {
      cat "$tmp/verify"
      return 1
    }
    [ ! -s "$tmp/verify" ] || {
      cat "$tmp/verify"
      return 1
    }
  }
  verify "$service" "$tmp/units/quorvel-nightly.timer" ||
    fail "systemd-analyze verify has something to say about the units"
  # Every backslash doubled is the other way the guide gives; one alone
  # is an escape, and verify says so.
  mkdir "$tmp/doubled" "$tmp/single"
  sed 's,c:/tg/text/logon.msg,c:\\\\tg\\\\text\\\\logon.msg,' "$service" \
    >"$tmp/doubled/quorvel-nightly.service"
  verify "$tmp/doubled/quorvel-nightly.service" ||
    fail "doubled backslashes are not left alone"
  sed 's,c:/tg/text/logon.msg,c:\\tg\\text\\logon.msg,' "$service" \
    >"$tmp/single/quorvel-nightly.service"
  ! verify "$tmp/single/quorvel-nightly.service" >/dev/null ||
    fail "verify passes single backslashes, so it cannot catch them"

  # The service's command as systemd starts it: its directory, its
  # variables and systemd's PATH; a line without quotes or backslashes
  # splits into the same words under the shell.
  command=$(sed -n 's/^ExecStart=//p' "$service")
  case $command in
  *[\\\'\"]*) fail "ExecStart= holds quotes or backslashes: $command" ;;
  esac
  (
    cd "$(sed -n 's/^WorkingDirectory=//p' "$service")"
    # shellcheck disable=SC2046,SC2086
    env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      $(sed -n 's/^Environment=//p' "$service") $command
  ) >"$tmp/out" || {
    cat "$tmp/out"
    fail "the service's command failed"
  }
  check_night "the service"
  ;;
crontab)
  for block in crontab; do
    new_bbs
    "$src/tools/readme-block" "$block" |
      sed "s,/srv/bbs,$srv,g" >"$tmp/crontab"
    # Cron's environment: its own variables and the crontab's lines.
    set -- SHELL=/bin/sh PATH=/usr/bin:/bin HOME="$tmp" LOGNAME=bbs
    command=
    while IFS= read -r line; do
      case $line in
      [A-Za-z_]*=*) set -- "$@" "$line" ;;
      *' '*) command=$(printf '%s\n' "$line" | cut -d ' ' -f 6-) ;;
      esac
    done <"$tmp/crontab"
    [ -n "$command" ] || fail "no command in the guide's $block"
    case $command in
    *%*) fail "the $block's command holds a %, a line end to cron" ;;
    esac
    env -i "$@" /bin/sh -c "$command" >"$tmp/out" || {
      cat "$tmp/out"
      fail "the $block's command failed"
    }
    check_night "the $block"
  done

  # The node script, with the emulator's run left out and quorvel where
  # this install put it.
  new_bbs
  "$src/tools/readme-block" node-script |
    sed -e "s,/srv/bbs,$srv,g" -e 's,dosbox .*,true,' \
      -e "s,/usr/bin/quorvel,$prefix/bin/quorvel," >"$tmp/node"
  rm "$bbs/TEXT/LOGON.MSG"
  env -i PATH=/usr/bin:/bin LANG=C.UTF-8 /bin/sh "$tmp/node" >"$tmp/out" ||
    fail "the node script failed"
  grep -qx '■ complete' "$tmp/out" ||
    fail "the node script's run did not complete"
  tail -n +3 "$tmp/expected/c/TG/TEXT/LOGON.MSG" >"$tmp/rows"
  tail -n +3 "$bbs/TEXT/LOGON.MSG" | cmp -s - "$tmp/rows" ||
    fail "the node script's run wrote no report C:\\TG\\TEXT\\LOGON.MSG"
  cmp -s "$tmp/old.log" "$bbs/LOGS/SYSOP.LOG" ||
    fail "the node script touched the log"

  # A night whose quorvel run fails (damaged totals, an empty door list):
  # the script stops there, so the log stays as it was and no dated copy
  # of it is made.
  for broken in totals list; do
    new_bbs
    case $broken in
    totals) printf '\377\377%028d' 0 >"$bbs/quorvel.dax" ;;
    list) : >"$bbs/quorvel.lst" ;;
    esac
    if (cd "$bbs" && QUORVEL_DRIVE_C=$srv/c LC_ALL=C \
      "$srv/quorvel-nightly" 'c:\tg\text\logon.msg') >"$tmp/out" 2>&1; then
      cat "$tmp/out"
      fail "quorvel-nightly succeeded with broken $broken"
    fi
    cmp -s "$tmp/old.log" "$bbs/LOGS/SYSOP.LOG" ||
      fail "quorvel-nightly changed the log when quorvel failed ($broken)"
    [ ! -e "$bbs/LOGS/SYSOP.$(date -d yesterday +%Y%m%d)" ] ||
      fail "quorvel-nightly made a dated copy when quorvel failed ($broken)"
  done
  ;;
first-night)
  "$src/tools/readme-block" first-night >"$tmp/block"
  # The two lines a person does by hand: the editor and crontab -e.
  for line in '^nano quorvel.lst ' '^crontab -e '; do
    grep -q "$line" "$tmp/block" ||
      fail "the first night has no line $line for the test to leave out"
  done
  sed -e "s,/srv/bbs,$srv,g" -e "s,/usr/share/doc/quorvel/examples,$examples," \
    -e 's,^nano quorvel.lst ,: ,' -e 's,^crontab -e ,: ,' "$tmp/block" \
    >"$tmp/first"
  rm -rf "$srv"
  python3 "$src/tools/make_sample_bbs" "$srv" >/dev/null
  env -i PATH="$prefix/bin:/usr/bin:/bin" LANG=C.UTF-8 /bin/sh -e "$tmp/first" \
    >"$tmp/out" 2>&1 || {
    cat "$tmp/out"
    fail "the first night's commands failed"
  }
  grep -qx '■ done' "$tmp/out" && grep -qx '■ complete' "$tmp/out" || {
    cat "$tmp/out"
    fail "the first night's qvset and quorvel did not both complete"
  }
  [ "$(wc -l <"$bbs/quorvel.lst")" = 5 ] ||
    fail "the first night's door list does not hold the sample's 5 doors"
  grep -q 'Telegard Door Usage' "$bbs/TEXT/LOGON.MSG" ||
    fail "the first night wrote no report C:\\TG\\TEXT\\LOGON.MSG"
  [ -x "$srv/quorvel-nightly" ] &&
    cmp -s "$srv/quorvel-nightly" "$examples/quorvel-nightly" ||
    fail "the first night did not put the nightly script beside the BBS"
  ;;
rotation)
  night() {
    (cd "$bbs" && QUORVEL_DRIVE_C=$srv/c LC_ALL=C \
      "$srv/quorvel-nightly" 'c:\tg\text\logon.msg') >"$tmp/out" 2>&1
  }
  yesterday() { printf '%s\r\n' "$(date -d yesterday +%m-%d-%Y)" >"$1/c/TG/quorvel.dmf"; }
  archive=$bbs/LOGS/SYSOP.$(date -d yesterday +%Y%m%d)
  more() { printf '16:00  Ran door WORDHUNT\r\n       (Spent 00:20:00)\r\n' >>"$1"; }
  # The figures of the old log and then the extra lines, rolled up once.
  expect_with_more() {
    rm -rf "$tmp/more"
    cp -a "$tmp/expected" "$tmp/more"
    cp "$tmp/old.log" "$tmp/more/c/TG/LOGS/SYSOP.LOG"
    more "$tmp/more/c/TG/LOGS/SYSOP.LOG"
    # Back to the totals before the roll-up; no record: the whole log.
    cp "$tmp/before.dax" "$tmp/more/c/TG/quorvel.dax"
    rm "$tmp/more/c/TG/quorvel.rup"
    yesterday "$tmp/more"
    run_quorvel "$tmp/more"
  }

  # A night with the machine off: the morning caller's run rolls the day
  # up and nothing rotates; the next night rolls up only what came after.
  new_bbs
  cp "$bbs/quorvel.dax" "$tmp/before.dax"
  run_quorvel "$srv"
  more "$bbs/LOGS/SYSOP.LOG"
  yesterday "$srv"
  night || fail "missed night: the script failed: $(cat "$tmp/out")"
  expect_with_more
  cmp -s "$bbs/quorvel.dax" "$tmp/more/c/TG/quorvel.dax" ||
    fail "missed night: the day was rolled up again"
  [ "$(wc -l <"$bbs/LOGS/SYSOP.LOG")" = 1 ] ||
    fail "missed night: the new log is not one line"

  # A run killed after the commit, before the rotation; the script run
  # again the same night rolls nothing up, leaves the log alone, and the
  # report shows the day once.
  new_bbs
  run_quorvel "$srv"
  night || fail "rerun: the script failed: $(cat "$tmp/out")"
  cmp -s "$bbs/quorvel.dax" "$tmp/expected/c/TG/quorvel.dax" ||
    fail "rerun: the totals are not the day once"
  cmp -s "$bbs/LOGS/SYSOP.LOG" "$tmp/old.log" || fail "rerun: the log was rotated"
  [ ! -e "$archive" ] || fail "rerun: an archive was written"
  # The totals columns, from byte 59 of each row, as the roll-up's.
  totals_columns() { tail -n +5 "$1" | LC_ALL=C cut -b 59-; }
  totals_columns "$tmp/expected/c/TG/TEXT/LOGON.MSG" >"$tmp/columns"
  totals_columns "$bbs/TEXT/LOGON.MSG" | cmp -s - "$tmp/columns" ||
    fail "rerun: the report does not show the day once"
  # The next night rotates what was rolled up, and rolls up nothing again.
  yesterday "$srv"
  night || fail "next night: the script failed"
  cmp -s "$bbs/quorvel.dax" "$tmp/expected/c/TG/quorvel.dax" ||
    fail "next night: the day was rolled up again"
  cmp -s "$archive" "$tmp/old.log" || fail "next night: the old log was not kept"

  # A clock set back: the marker holds tomorrow; nothing is rolled up and
  # the log stays.
  new_bbs
  printf '%s\r\n' "$(date -d tomorrow +%m-%d-%Y)" >"$bbs/quorvel.dmf"
  cp "$bbs/quorvel.dax" "$tmp/before.dax"
  night || fail "clock back: the script failed"
  cmp -s "$bbs/quorvel.dax" "$tmp/before.dax" || fail "clock back: rolled up"
  cmp -s "$bbs/LOGS/SYSOP.LOG" "$tmp/old.log" || fail "clock back: the log was rotated"

  # A rotation that fails halfway (the archive cannot be written): the
  # script fails, the log stays, and the next night counts it once.
  new_bbs
  mkdir "$archive"
  ! night || fail "failed rotation: the script did not fail"
  rmdir "$archive"
  cmp -s "$bbs/LOGS/SYSOP.LOG" "$tmp/old.log" ||
    fail "failed rotation: the log changed"
  yesterday "$srv"
  night || fail "after a failed rotation: the script failed"
  cmp -s "$bbs/quorvel.dax" "$tmp/expected/c/TG/quorvel.dax" ||
    fail "after a failed rotation: the day was rolled up again"

  # A caller in a door at the roll-up: the door line stays in the new log,
  # after its first line, and counts the next night with its time.
  new_bbs
  printf '23:55  Ran door WORDHUNT\r\n' >>"$bbs/LOGS/SYSOP.LOG"
  night || fail "in a door: the script failed"
  cmp -s "$bbs/quorvel.dax" "$tmp/expected/c/TG/quorvel.dax" ||
    fail "in a door: the open use was rolled up"
  [ "$(sed -n 2p "$bbs/LOGS/SYSOP.LOG")" = "$(printf '23:55  Ran door WORDHUNT\r')" ] ||
    fail "in a door: the door line is not in the new log"
  cmp -s "$archive" "$tmp/old.log" || fail "in a door: the archive is not the day"

  # A log per node, named in QUORVEL_NODE_LOGS and in the script's logs=:
  # each is rotated by what was rolled up of it, the open door on node 2
  # staying in its new log.
  new_bbs
  sed -i 's,^logs=.*,logs="LOGS/SYSOP.LOG LOGS/NODE2.LOG",' "$srv/quorvel-nightly"
  node2=$bbs/LOGS/NODE2.LOG
  printf '22:00  Ran door WORDHUNT\r\n       (Spent 00:10:00)\r\n23:58  Ran door WORDHUNT\r\n' >"$node2"
  (cd "$bbs" && QUORVEL_DRIVE_C=$srv/c QUORVEL_NODE_LOGS='c:\tg\logs\node*.log' \
    LC_ALL=C "$srv/quorvel-nightly" 'c:\tg\text\logon.msg') >"$tmp/out" 2>&1 ||
    fail "nodes: the script failed: $(cat "$tmp/out")"
  grep -aq 'rolled up c:\\tg\\logs\\NODE2.LOG to byte 51$' "$tmp/out" ||
    fail "nodes: no roll-up of NODE2.LOG: $(LC_ALL=C grep -a rolled "$tmp/out")"
  printf '22:00  Ran door WORDHUNT\r\n       (Spent 00:10:00)\r\n' |
    cmp -s - "$bbs/LOGS/NODE2.$(date -d yesterday +%Y%m%d)" ||
    fail "nodes: node 2's archive is not what was rolled up"
  [ "$(sed -n 2p "$node2")" = "$(printf '23:58  Ran door WORDHUNT\r')" ] ||
    fail "nodes: the open door line is not in node 2's new log"
  cmp -s "$archive" "$tmp/old.log" || fail "nodes: SYSOP.LOG was not rotated"
  ;;
*) fail "unknown mode $mode" ;;
esac
echo "nightly examples ($mode): as printed, they work"
