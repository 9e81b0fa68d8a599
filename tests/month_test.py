#!/usr/bin/env python3
"""A month of made-up days on a 4-node board, through the nightly script and
the node scripts as the README prints them, with the clock of each run set
by faketime; after every run that rolls up, the totals are checked against a
hand count of every use whose time line was written by then (not of what
the logs held). One day each: a night with the machine off, a run killed
after the commit with the script run again by hand, the clock set back a
day, a rotation that fails halfway, callers in doors at midnight on two
nodes.

    month_test.py SOURCE_DIR BUILD_DIR
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

SRC, BUILD = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
if not shutil.which("faketime"):
    print("skipped: no faketime to set each run's clock with")
    sys.exit(77)
if os.environ.get("QUORVEL_CROSS_BUILD", "") in ("TRUE", "ON", "1"):
    print("skipped: a cross build's programs run only under their emulator")
    sys.exit(77)

QUORVEL = os.path.join(BUILD, "stats", "quorvel")
QVSET = os.path.join(BUILD, "setup", "qvset")
DOORS = ["CHESS", "GOLF", "TREK"]
# Time fields whose hhmmss number is a multiple of 60: a day's minutes are
# then exact, whichever runs roll which uses up.
SPENT = {"00:01:20": 2, "00:03:00": 5, "00:06:00": 10, "00:12:00": 20,
         "00:18:00": 30, "00:24:00": 40}
START = datetime.datetime(2026, 11, 1)


def readme_block(name):
    return subprocess.run([os.path.join(SRC, "tools", "readme-block"), name],
                          check=True,
                          capture_output=True, text=True).stdout


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


tmp = tempfile.mkdtemp()
try:
    srv = os.path.join(tmp, "srv", "bbs")
    subprocess.run([sys.executable, os.path.join(SRC, "tools", "make_sample_bbs"),
                    srv], check=True, capture_output=True)
    bbs = os.path.join(srv, "c", "TG")
    logs = os.path.join(bbs, "LOGS")
    with open(os.path.join(bbs, "quorvel.lst"), "wb") as f:
        f.write(b"".join(d.encode() + b" * " + d.title().encode() + b"\r\n"
                         for d in DOORS))
    nodes = [os.path.join(logs, "NODE%d.LOG" % n) for n in range(1, 5)]
    for node in nodes:
        open(node, "wb").close()
    env = dict(os.environ, QUORVEL_DRIVE_C=os.path.join(srv, "c"),
               QUORVEL_NODE_LOGS="c:\\tg\\logs\\node*.log", LC_ALL="C")
    env.pop("LANG", None)
    # The README's scripts, filled in for this board.
    nightly = os.path.join(srv, "quorvel-nightly")
    with open(os.path.join(SRC, "doc", "examples", "quorvel-nightly")) as f:
        script = f.read()
    script = script.replace("quorvel=/usr/bin/quorvel", "quorvel=" + QUORVEL)
    script = script.replace(
        "logs=LOGS/SYSOP.LOG",
        'logs="LOGS/SYSOP.LOG LOGS/NODE1.LOG LOGS/NODE2.LOG LOGS/NODE3.LOG '
        'LOGS/NODE4.LOG"')
    with open(nightly, "w") as f:
        f.write(script)
    os.chmod(nightly, 0o755)
    node_script = os.path.join(srv, "node")
    with open(node_script, "w") as f:
        f.write(readme_block("node-script")
                .replace("/srv/bbs", srv)
                .replace("dosbox -conf", "true")
                .replace("/usr/bin/quorvel", QUORVEL))

    def at(moment):
        return moment.strftime("%Y-%m-%d %H:%M:%S")

    def run(command, moment):
        return subprocess.run(["faketime", at(moment)] + command, cwd=bbs,
                              env=env, capture_output=True)

    def totals():
        with open(os.path.join(bbs, "quorvel.dax"), "rb") as f:
            data = f.read()
        out = {}
        for i in range(0, len(data), 30):
            slot = data[i:i + 30]
            key = slot[3:3 + slot[2]].decode()
            uses = int.from_bytes(slot[3 + slot[2]:7 + slot[2]], "little")
            minutes = int.from_bytes(slot[7 + slot[2]:11 + slot[2]], "little")
            out[key] = (uses, minutes)
        return out

    # Every line written, in time order: (when, node, text, use or None).
    random.seed(22)
    events = []
    uses = []  # (time line written at, door, minutes)
    days = 30
    free = [START] * 4  # when each node is free again
    for day in range(days):
        date = START + datetime.timedelta(days=day)
        callers = [(date + datetime.timedelta(minutes=random.randrange(60, 1380)),
                    random.randrange(4)) for _ in range(random.randrange(4, 9))]
        if day == 20:  # callers in doors at midnight on nodes 1 and 3
            callers += [(date + datetime.timedelta(hours=23, minutes=50), 0),
                        (date + datetime.timedelta(hours=23, minutes=52), 2)]
        for begin, node in sorted(callers):
            # One caller at a time on a node.
            begin = max(begin, free[node])
            door = random.choice(DOORS)
            spent = random.choice(list(SPENT))
            length = datetime.timedelta(minutes=SPENT[spent] // 2 + 1)
            if begin.hour == 23 and begin.minute >= 50:
                length = datetime.timedelta(minutes=30)
            end = begin + length
            free[node] = end + datetime.timedelta(minutes=1)
            events.append((begin, node, "%s  ran %s" % (begin.strftime("%H:%M"), door)))
            events.append((end, node, "%s  (Spent %s)" % (end.strftime("%H:%M"), spent)))
            events.append((end, node, "%s  caller logged off" % end.strftime("%H:%M"),
                           "caller"))
            uses.append((end, door, SPENT[spent]))
    events.sort(key=lambda e: e[0])  # stable: a node's lines keep their order

    def hand_count(moment):
        count = {d: [0, 0] for d in DOORS}
        for written, door, minutes in uses:
            if written < moment:
                count[door][0] += 1
                count[door][1] += minutes
        return {d: tuple(v) for d, v in count.items()}

    marker = [None]

    def check_run(result, moment, what):
        if result.returncode != 0:
            fail("%s at %s: exit %d: %s" % (what, at(moment), result.returncode,
                                             result.stdout.decode("cp437") +
                                             result.stderr.decode("cp437")))
        rolled = b"\xfe rolled up" in result.stdout
        date = moment.date()
        expect_roll = marker[0] is not None and date > marker[0]
        if marker[0] is None or expect_roll:
            marker[0] = date
        if rolled != expect_roll:
            fail("%s at %s: rolled up %s, expected %s" % (what, at(moment), rolled,
                                                          expect_roll))
        if rolled and totals() != hand_count(moment):
            fail("%s at %s: totals %s, hand count %s" % (
                what, at(moment), totals(), hand_count(moment)))

    # The first run, the day before.
    check_run(run([QUORVEL, "c:\\tg\\text\\logon.msg"], START - datetime.timedelta(hours=1)),
              START - datetime.timedelta(hours=1), "first run")
    pending = list(events)
    for day in range(1, days + 2):
        night = START + datetime.timedelta(days=day, minutes=5)
        # The day's lines and the node scripts' runs after each caller.
        while pending and pending[0][0] < night:
            event = pending.pop(0)
            when, node, text = event[0], event[1], event[2]
            with open(nodes[node], "ab") as f:
                f.write(text.encode() + b"\r\n")
            if len(event) > 3:
                moment = when + datetime.timedelta(seconds=30)
                check_run(run(["/bin/sh", node_script], moment), moment, "node script")
        archive2 = os.path.join(logs, "NODE2." + (night - datetime.timedelta(days=1)).strftime("%Y%m%d"))
        if day == 5:
            continue  # the machine is off: no nightly run
        if day == 9:
            # Killed after the commit, before the rotation; the script run
            # again by hand the same night.
            check_run(run([QUORVEL, "c:\\tg\\text\\logon.msg"], night), night, "killed run")
            again = night + datetime.timedelta(minutes=20)
            check_run(run([nightly, "c:\\tg\\text\\logon.msg"], again), again, "rerun")
            continue
        if day == 13:
            # The clock set back a day for the nightly run.
            back = night - datetime.timedelta(days=1)
            result = run([nightly, "c:\\tg\\text\\logon.msg"], back)
            check_run(result, back, "clock set back")
            continue
        if day == 17:
            # The rotation fails halfway: node 2's archive cannot be written.
            os.mkdir(archive2)
            result = run([nightly, "c:\\tg\\text\\logon.msg"], night)
            os.rmdir(archive2)
            if result.returncode == 0:
                fail("the failed rotation did not fail")
            rolled = b"\xfe rolled up" in result.stdout
            if not rolled or totals() != hand_count(night):
                fail("failed rotation: totals %s, hand count %s" % (totals(), hand_count(night)))
            marker[0] = night.date()
            continue
        check_run(run([nightly, "c:\\tg\\text\\logon.msg"], night), night, "nightly run")
    final = totals()
    expected = hand_count(datetime.datetime(2100, 1, 1))
    if final != expected:
        fail("the month: totals %s, hand count %s" % (final, expected))
    print("month on 4 nodes: %d uses, totals match the hand count %s" % (len(uses), final))
finally:
    shutil.rmtree(tmp)
