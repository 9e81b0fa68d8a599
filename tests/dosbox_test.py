#!/usr/bin/env python3
"""A real emulator: a DOS batch inside a running DOSBox (headless) appends
door lines and their time lines to its node's log while the host runs
quorvel again and again, each run a new day that rolls up; in the end every
use is counted once, with its time. Then the batch reads the report with
TYPE and gets the host's latest bytes (the report is replaced by a rename;
the batch never runs RESCAN).

    dosbox_test.py SOURCE_DIR BUILD_DIR
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time

SRC, BUILD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
if os.environ.get("QUORVEL_CROSS_BUILD", "") in ("TRUE", "ON", "1"):
    print("skipped: a cross build's programs run only under their emulator")
    sys.exit(77)
if not shutil.which("dosbox"):
    print("skipped: no dosbox (Debian's dosbox package) to run the DOS side in")
    sys.exit(77)

QUORVEL = os.path.join(BUILD, "stats", "quorvel")
USES = 40


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


tmp = tempfile.mkdtemp()
try:
    srv = os.path.join(tmp, "bbs")
    subprocess.run([sys.executable, os.path.join(SRC, "tools", "make_sample_bbs"),
                    srv], check=True, capture_output=True)
    drive = os.path.join(srv, "c")
    bbs = os.path.join(drive, "TG")
    node_log = os.path.join(bbs, "LOGS", "NODE1.LOG")
    report = os.path.join(bbs, "TEXT", "LOGON.MSG")
    with open(os.path.join(bbs, "quorvel.lst"), "wb") as f:
        f.write(crlf("CHESS * Chess"))
    open(node_log, "wb").close()
    # 00:03:00 is 300 units: 5 minutes a use, whichever run rolls it up.
    with open(os.path.join(drive, "USE.BAT"), "wb") as f:
        f.write(crlf("echo 10:00 ran CHESS>>C:\\TG\\LOGS\\NODE1.LOG",
                     # The caller in the door a while: runs meet it there.
                     *(["for %%j in (" + " ".join("x" * 40) + ") do rem"] * 4),
                     "echo 10:03 (Spent 00:03:00)>>C:\\TG\\LOGS\\NODE1.LOG"))
    with open(os.path.join(drive, "NODE.BAT"), "wb") as f:
        # One CALL a line: the emulator's FOR does not CALL.
        f.write(crlf("@echo off", *(["call C:\\USE.BAT"] * USES),
                     "echo done>C:\\DONE.TXT",
                     ":wait",
                     "call C:\\SIG.BAT",
                     "if \"%GO%\"==\"\" goto wait",
                     "type C:\\TG\\TEXT\\LOGON.MSG>C:\\SEEN.TXT"))
    # Rewritten in place by the host when the batch may read the report.
    with open(os.path.join(drive, "SIG.BAT"), "wb") as f:
        f.write(crlf("set GO="))
    conf = os.path.join(tmp, "node1.conf")
    with open(conf, "w") as f:
        f.write("[sdl]\noutput=surface\n[cpu]\ncycles=3000\n[autoexec]\n"
                "mount c \"%s\"\nc:\ncall C:\\NODE.BAT\nexit\n" % drive)
    env = dict(os.environ, QUORVEL_DRIVE_C=drive, LC_ALL="C",
               QUORVEL_NODE_LOGS="c:\\tg\\logs\\node1.log")

    def run_quorvel(new_day):
        if new_day:
            yesterday = datetime.date.today() - datetime.timedelta(days=1)
            with open(os.path.join(bbs, "quorvel.dmf"), "wb") as f:
                f.write(crlf(yesterday.strftime("%m-%d-%Y")))
        result = subprocess.run([QUORVEL, "c:\\tg\\text\\logon.msg"], cwd=bbs,
                                env=env, capture_output=True)
        if result.returncode != 0:
            fail("quorvel: %s" % result.stdout.decode("cp437"))
        return result.stdout

    def totals():
        with open(os.path.join(bbs, "quorvel.dax"), "rb") as f:
            slot = f.read()[:30]
        return (int.from_bytes(slot[8:12], "little"),
                int.from_bytes(slot[12:16], "little"))

    run_quorvel(False)  # the first run: totals, marker, report
    start = totals()
    emulator = subprocess.Popen(
        ["dosbox", "-conf", conf, "-noconsole"], cwd=tmp,
        env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    runs = rollups = 0
    deadline = time.time() + 120
    while not os.path.exists(os.path.join(drive, "DONE.TXT")):
        if emulator.poll() is not None or time.time() > deadline:
            emulator.kill()
            fail("the DOS batch did not finish its lines")
        out = run_quorvel(new_day=runs % 2 == 0)
        runs += 1
        rollups += b"rolled up" in out
    run_quorvel(new_day=True)
    uses, minutes = totals()
    if (uses, minutes) != (start[0] + USES, start[1] + 5 * USES):
        emulator.kill()
        fail("after %d runs (%d roll-ups) beside the batch: %d uses, %d minutes; "
             "expected %d and %d" % (runs, rollups, uses, minutes, USES, 5 * USES))
    # The batch reads the report that the host replaced last.
    with open(os.path.join(drive, "SIG.BAT"), "r+b") as f:
        f.write(crlf("set GO=1"))
    try:
        emulator.wait(timeout=60)
    except subprocess.TimeoutExpired:
        emulator.kill()
        fail("the DOS batch did not read the report")
    with open(report, "rb") as f:
        latest = f.read()
    seen_path = os.path.join(drive, "SEEN.TXT")
    seen = open(seen_path, "rb").read() if os.path.exists(seen_path) else b""
    if seen != latest:
        fail("TYPE in DOSBox gave %d bytes, not the host's latest %d" %
             (len(seen), len(latest)))
    print("dosbox: %d uses counted once over %d host runs (%d roll-ups); TYPE "
          "reads the latest report" % (USES, runs, rollups))
finally:
    shutil.rmtree(tmp)
