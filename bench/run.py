#!/usr/bin/env python3
"""One benchmark of the program on large name lists, printed as one table.

usage: python3 bench/run.py [--build DIR] [--runs N] [--count N] [--seed N] [DB ...]

For each database (default: ../shared/fixtures/large/names-1m.mdb, then
names-40k.mdb, beside the repository; missing ones are skipped with a note)
it measures, in this one run:

  - start-up: from just before the process is spawned to the first exposed
    and painted window, median of --runs runs (at least 5), for the database
    and for tests/data/empty.mdb, under an X server of its own (Xvfb, the xcb
    platform; offscreen when Xvfb is missing); and the wall time of
    `mdb-export DB Taxa > /dev/null`, median of 3;
  - the peak resident memory of the program with empty.mdb and with the
    database, at the first window and after the keystrokes and lookups;
  - one completion keystroke and one lookup, median and worst of --count
    random prefixes and names (offscreen);
  - the SHA-256 of the names in list order against the database's
    .order.txt or .order.sha256 file;
  - the same start-up, empty.mdb and the database, on two CPUs
    (`taskset -c 0-1`), against the same `mdb-export` time;
  - the longest wait between two repaints of the window in its first 4 s
    after the first paint, the window asked to repaint every 5 ms (Xvfb),
    on all CPUs and on two, worst of 3 runs;
  - the first key: "P" typed into the name box as soon as the window has
    painted (the completion index still being built), to the drop-down
    list's first paint, median of 3 (Xvfb), on all CPUs and on two; and the
    peak memory once the indexes are built after it, over the same on
    empty.mdb;
  - the stages of start-up, timed inside the program (bench_window marks
    main(), the window built, each step of Form_Load and the first paint),
    median of the --runs runs, and the completion and lookup indexes built after
    the first paint.

It builds nothing: build first with
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build
The targets at 1,000,000 names are checked and marked PASS or FAIL.

With --generate-5m, a list of 5,000,000 realistic names (genus, epithet,
authors, infraspecific ranks, synonyms) is written first by
bench_make_names (into a temporary folder, unless --keep-5m names a file)
and measured after the others.
"""

import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LARGE = os.path.normpath(os.path.join(REPO, "..", "shared", "fixtures", "large"))
EMPTY = os.path.join(REPO, "tests", "data", "empty.mdb")
TIMEOUT = 900
TWO_CPUS = "0-1"


def note(*args):
    print(*args, file=sys.stderr, flush=True)


def default_databases():
    names_40k = os.path.join(LARGE, "names-40k.mdb")
    if not os.path.exists(names_40k):
        names_40k = os.path.join(REPO, "tests", "data", "names-40k.mdb")
    return [os.path.join(LARGE, "names-1m.mdb"), names_40k]


class Display:
    """An Xvfb of our own; `env` is empty (offscreen is used) without one."""

    def __init__(self):
        self.proc = None
        self.env = {}
        if not shutil.which("Xvfb"):
            note("note: Xvfb is not installed; start-up is measured offscreen")
            return
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(w)
        number = b""
        deadline = time.time() + 20
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            note("note: Xvfb did not start; start-up is measured offscreen")
            self.close()
            return
        self.env = {"QT_QPA_PLATFORM": "xcb", "DISPLAY": ":" + number.decode().strip()}

    @property
    def platform(self):
        return "Xvfb, xcb" if self.env else "offscreen"

    def close(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.proc = None


class Probe:
    """Runs bench_window and reads its "key value" lines."""

    def __init__(self, program, display, runtime):
        self.program = program
        base = dict(os.environ)
        for var in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DISPLAY"):
            base.pop(var, None)
        base["XDG_RUNTIME_DIR"] = runtime
        self.offscreen = dict(base, QT_QPA_PLATFORM="offscreen")
        self.onscreen = dict(base, **display.env) if display.env else self.offscreen

    def run(self, args, env, cpus=None):
        started = time.time_ns()
        prefix = ["taskset", "-c", cpus] if cpus else []
        p = subprocess.run(prefix + [self.program] + args, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=TIMEOUT)
        values = {}
        for line in p.stdout.decode(errors="replace").splitlines():
            key, _, value = line.partition(" ")
            values[key] = value.strip()
        if p.returncode != 0:
            raise RuntimeError("%s %s ended with %d:\n%s" % (
                os.path.basename(self.program), " ".join(args), p.returncode,
                p.stderr.decode(errors="replace")[-2000:]))
        return started, values

    def startup(self, db, cpus=None):
        """Seconds from spawn to the first painted window, peak KiB then, and
        the stages: (name, seconds since the previous mark) in order, the
        completion index after the paint last."""
        started, v = self.run(["startup", db], self.onscreen, cpus)
        marks = [("process start, libraries, up to main()", "main_ns"),
                 ("Qt and the window's controls", "window_ns"),
                 ("captions; database open: file, catalog, tables read", "stage_conexion_ns"),
                 ("names query to its first row (rows in Jet order)", "stage_consulta_ns"),
                 ("names query loop filling the name box", "stage_lista_ns"),
                 ("window shown and first painted", "exposed_ns"),
                 ("completion index, built after the first paint", "index_ns"),
                 ("numeric indexes of the lookups (started with it), done after it", "numeric_index_ns")]
        stages, last = [], started
        for name, key in marks:
            if key in v:
                at = int(v[key])
                stages.append((name, (at - last) / 1e9))
                last = at
        r = {"seconds": (int(v["exposed_ns"]) - started) / 1e9,
             "kib": int(v["exposed_vmhwm_kib"]),
             "index_kib": max(int(v.get("index_vmhwm_kib", 0)),
                              int(v.get("numeric_index_vmhwm_kib", 0)), int(v["exposed_vmhwm_kib"])),
             "stages": stages}
        return r

    def responsive(self, db, cpus=None, seconds=4):
        """The longest wait between two paints after the first, in ms."""
        v = self.run(["responsive", db, str(seconds)], self.onscreen, cpus)[1]
        return float(v["longest_wait_ms"])

    def first_key(self, db, cpus=None):
        """ms from the first key to the list's paint; peak KiB after it."""
        v = self.run(["firstkey", db], self.onscreen, cpus)[1]
        if v.get("first_key_painted") != "1":
            return None, int(v["first_key_vmhwm_kib"])
        return float(v["first_key_ms"]), int(v["first_key_vmhwm_kib"])

    def timed(self, mode, db, count, seed):
        return self.run([mode, db, str(count), str(seed)], self.offscreen)[1]

    def names(self, db):
        """Seconds to open and read the names query to its last row; peak KiB."""
        v = self.run(["names", db], self.offscreen)[1]
        return float(v["names_s"]), int(v["names_vmhwm_kib"])

    def order(self, db):
        return self.run(["order-sha256", db], self.offscreen)[1]


def mdb_export_seconds(db, runs=3):
    times = []
    with open(os.devnull, "wb") as sink:
        for i in range(runs + 1):  # the first run only warms the page cache
            t0 = time.perf_counter()
            subprocess.run(["mdb-export", db, "Taxa"], stdout=sink, check=True, timeout=TIMEOUT)
            if i:
                times.append(time.perf_counter() - t0)
    return statistics.median(times)


def expected_order(db):
    """The SHA-256 of the names in list order from the files beside `db`."""
    stem = db[:-4] if db.lower().endswith(".mdb") else db
    if os.path.exists(stem + ".order.txt"):
        with open(stem + ".order.txt", "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    if os.path.exists(stem + ".order.sha256"):
        with open(stem + ".order.sha256") as f:
            return f.read().split()[0].lower()
    return None


def measure(probe, db, runs, count, seed):
    note("measuring %s ..." % db)
    r = {"db": db}
    probe.startup(EMPTY)  # warm the caches (file, fonts, libraries)
    probe.startup(db)
    empty_runs, db_runs, empty_mem, db_mem = [], [], [], []
    stage_runs, index_mem = [], []
    for _ in range(runs):  # interleaved, so that drift touches both alike
        e = probe.startup(EMPTY)
        empty_runs.append(e["seconds"])
        empty_mem.append(max(e["kib"], e["index_kib"]))
        d = probe.startup(db)
        db_runs.append(d["seconds"])
        db_mem.append(d["kib"])
        index_mem.append(d["index_kib"])
        stage_runs.append(d["stages"])
    r["stages"] = [(name, statistics.median(run[i][1] for run in stage_runs))
                   for i, (name, _) in enumerate(stage_runs[0])]
    r["mem_db_index"] = max(index_mem)
    r["startup_empty"] = statistics.median(empty_runs)
    r["startup_db"] = statistics.median(db_runs)
    r["startup_empty_runs"] = empty_runs
    r["startup_db_runs"] = db_runs
    r["mem_empty_start"] = max(empty_mem)
    r["mem_db_start"] = max(db_mem)
    two_empty, two_db = [], []
    probe.startup(EMPTY, TWO_CPUS)
    probe.startup(db, TWO_CPUS)
    for _ in range(runs):
        two_empty.append(probe.startup(EMPTY, TWO_CPUS)["seconds"])
        two_db.append(probe.startup(db, TWO_CPUS)["seconds"])
    r["startup_empty_2"] = statistics.median(two_empty)
    r["startup_db_2"] = statistics.median(two_db)
    r["startup_db_2_runs"] = two_db
    r["wait_all"] = max(probe.responsive(db) for _ in range(3))
    r["wait_2"] = max(probe.responsive(db, TWO_CPUS) for _ in range(3))
    for label, cpus in (("all", None), ("2", TWO_CPUS)):
        keys = [probe.first_key(db, cpus) for _ in range(3)]
        times = [t for t, _ in keys if t is not None]
        r["key_" + label] = statistics.median(times) if len(times) == len(keys) else None
        r["key_mem_" + label] = max(m for _, m in keys)
    r["key_mem_empty"] = max(probe.first_key(EMPTY)[1] for _ in range(2))
    r["mdb_export"] = mdb_export_seconds(db)
    names = [probe.names(db) for _ in range(3)]
    r["names_query"] = statistics.median(t for t, _ in names)
    r["names_mem"] = max(m for _, m in names)

    k = probe.timed("keystrokes", db, count, seed)
    lk = probe.timed("lookups", db, count, seed + 1)
    ke = probe.timed("keystrokes", EMPTY, count, seed)
    le = probe.timed("lookups", EMPTY, count, seed + 1)
    r["entries"] = int(k["entries"])
    r["mem_db_use"] = max(int(k["vmhwm_kib"]), int(lk["vmhwm_kib"]))
    r["mem_empty_use"] = max(int(ke["vmhwm_kib"]), int(le["vmhwm_kib"]))
    for prefix, v in (("keystroke", k), ("lookup", lk)):
        for what in ("median", "worst", "first"):
            key = "%s_%s_us" % (prefix, what)
            r[key] = float(v[key]) if key in v else None
    r["checked"], r["mismatches"] = int(k["checked"]), int(k["mismatches"])
    r["lookup_mix"] = "%s/%s/%s" % (lk["correct"], lk["synonyms"], lk["no_status"])

    o = probe.order(db)
    r["order_sha256"] = o["order_sha256"]
    r["order_expected"] = expected_order(db)
    return r


def mb(kib):
    return kib * 1024 / 1e6


def table(results, runs, count, platform):
    big = next((r for r in results if r["entries"] >= 1000000), None)

    def ms(s):
        return "%.0f ms" % (s * 1000)

    def spread(runs_):
        return "%s (%.0f to %.0f)" % (ms(statistics.median(runs_)), min(runs_) * 1000,
                                      max(runs_) * 1000)

    def us(x):
        return "n/a" if x is None else ("%.3f ms" % (x / 1000))

    def mem_over(r):
        return max(mb(r["mem_db_start"] - r["mem_empty_start"]),
                   mb(r["mem_db_index"] - r["mem_empty_start"]),
                   mb(r["mem_db_use"] - r["mem_empty_use"]))

    def ratio(r):
        return (r["startup_db"] - r["startup_empty"]) / r["mdb_export"]

    def ratio2(r):
        return (r["startup_db_2"] - r["startup_empty_2"]) / r["mdb_export"]

    def key_over(r):
        return mb(max(r["key_mem_all"], r["key_mem_2"]) - r["key_mem_empty"])

    def key_ms(x):
        return "not painted" if x is None else "%.1f ms" % x

    def order_ok(r):
        if r["order_expected"] is None:
            return None
        return r["order_sha256"] == r["order_expected"]

    def yes_no(ok):
        return "no reference" if ok is None else ("equal" if ok else "DIFFERENT")

    # (figure, per-database cell, target text, check on the 1M result)
    rows = [
        ("Names in the list", lambda r: "{:,}".format(r["entries"]), "", None),
        ("Start-up, empty.mdb (median of %d; range)" % runs,
         lambda r: spread(r["startup_empty_runs"]), "", None),
        ("Start-up, this file (median of %d; range)" % runs,
         lambda r: spread(r["startup_db_runs"]), "", None),
        ("Start-up over empty", lambda r: ms(r["startup_db"] - r["startup_empty"]), "", None),
        ("`mdb-export` of Taxa (median of 3)", lambda r: ms(r["mdb_export"]), "", None),
        ("Open + names query to its last row (median of 3)",
         lambda r: ms(r["names_query"]), "", None),
        ("Open + names query: peak RSS", lambda r: "%.1f MB" % mb(r["names_mem"]), "", None),
        ("Open + names query / `mdb-export`",
         lambda r: "%.2f" % (r["names_query"] / r["mdb_export"]), "<= 2.0",
         lambda r: r["names_query"] / r["mdb_export"] <= 2.0),
        ("Start-up over empty / `mdb-export`", lambda r: "%.3f" % ratio(r), "<= 0.08",
         lambda r: ratio(r) <= 0.08),
        ("Start-up on 2 CPUs, this file (median of %d; range)" % runs,
         lambda r: spread(r["startup_db_2_runs"]), "", None),
        ("Start-up on 2 CPUs over empty / `mdb-export`", lambda r: "%.3f" % ratio2(r),
         "<= 0.15", lambda r: ratio2(r) <= 0.15),
        ("Longest wait between repaints, first 4 s after the first paint (worst of 3)",
         lambda r: "%.0f ms" % r["wait_all"], "", None),
        ("The same on 2 CPUs", lambda r: "%.0f ms" % r["wait_2"], "<= 100 ms",
         lambda r: r["wait_2"] <= 100),
        ("First key at once after the paint, to the list painted (median of 3)",
         lambda r: key_ms(r["key_all"]), "<= 30 ms",
         lambda r: r["key_all"] is not None and r["key_all"] <= 30),
        ("The same on 2 CPUs", lambda r: key_ms(r["key_2"]), "<= 30 ms",
         lambda r: r["key_2"] is not None and r["key_2"] <= 30),
        ("Peak RSS after the first key, indexes built: this file / empty.mdb",
         lambda r: "%.1f / %.1f MB" % (mb(max(r["key_mem_all"], r["key_mem_2"])),
                                       mb(r["key_mem_empty"])), "", None),
        ("Peak RSS after the first key over empty", lambda r: "%.1f MB" % key_over(r),
         "<= 50 MB", lambda r: key_over(r) <= 50),
        ("Peak RSS, empty.mdb: first window / after use",
         lambda r: "%.1f / %.1f MB" % (mb(r["mem_empty_start"]), mb(r["mem_empty_use"])), "", None),
        ("Peak RSS, this file: first window / index built / after use",
         lambda r: "%.1f / %.1f / %.1f MB" % (mb(r["mem_db_start"]), mb(r["mem_db_index"]),
                                            mb(r["mem_db_use"])), "", None),
        ("Memory over empty (the largest of the three)", lambda r: "%.1f MB" % mem_over(r),
         "<= 70 MB", lambda r: mem_over(r) <= 70),
        ("Completion keystroke, median of %s" % "{:,}".format(count),
         lambda r: us(r["keystroke_median_us"]), "< 0.2 ms",
         lambda r: r["keystroke_median_us"] is not None and r["keystroke_median_us"] < 200),
        ("Completion keystroke, worst", lambda r: us(r["keystroke_worst_us"]), "< 2 ms",
         lambda r: r["keystroke_worst_us"] is not None and r["keystroke_worst_us"] < 2000),
        ("Completion keystroke, the first of the run", lambda r: us(r["keystroke_first_us"]),
         "", None),
        ("Completion equals the plain scan",
         lambda r: "%d of %d" % (r["checked"] - r["mismatches"], r["checked"]), "all",
         lambda r: r["mismatches"] == 0 and r["checked"] > 0),
        ("Lookup, median of %s" % "{:,}".format(count), lambda r: us(r["lookup_median_us"]),
         "< 1 ms", lambda r: r["lookup_median_us"] is not None and r["lookup_median_us"] < 1000),
        ("Lookup, worst", lambda r: us(r["lookup_worst_us"]), "< 5 ms",
         lambda r: r["lookup_worst_us"] is not None and r["lookup_worst_us"] < 5000),
        ("Lookups: correct / synonym / no status", lambda r: r["lookup_mix"], "", None),
        ("Order SHA-256 equals the reference", lambda r: yes_no(order_ok(r)), "equal",
         lambda r: order_ok(r) is True),
    ]
    names = [os.path.basename(r["db"]) for r in results]
    out = ["| Figure | " + " | ".join(names) + " | Target at 1,000,000 names | Result |",
           "|---|" + "---:|" * len(results) + "---|---|"]
    for figure, cell, target, check in rows:
        verdict = ""
        if check and big:
            verdict = "PASS" if check(big) else "FAIL"
        out.append("| %s | %s | %s | %s |" % (
            figure, " | ".join(cell(r) for r in results), target, verdict))
    out.append("")
    out.append("Start-up from spawn to the first painted window under %s; keystrokes, lookups "
               "and order offscreen. MB = 10^6 bytes." % platform)
    if not big:
        out.append("No database with 1,000,000 names was measured: no PASS/FAIL.")
    for r in results:
        out.append("")
        out.append("Start-up of %s by stage (median of %d runs, timed inside the program):"
                   % (os.path.basename(r["db"]), runs))
        out.append("")
        out.append("| stage | ms |")
        out.append("|---|---:|")
        total = 0
        for name, seconds in r["stages"]:
            if name.startswith("completion index"):
                out.append("| total, spawn to painted | %.0f |" % (total * 1000))
            total += seconds
            out.append("| %s | %.0f |" % (name, seconds * 1000))
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("databases", nargs="*", metavar="DB")
    ap.add_argument("--build", default=os.path.join(REPO, "build"),
                    help="the build folder (default: build in the repository)")
    ap.add_argument("--runs", type=int, default=5, help="start-up runs (at least 5)")
    ap.add_argument("--count", type=int, default=1000, help="keystrokes and lookups")
    ap.add_argument("--seed", type=int, default=20240607)
    ap.add_argument("--generate-5m", action="store_true",
                    help="also write and measure a list of 5,000,000 generated names")
    ap.add_argument("--keep-5m", metavar="FILE",
                    help="where the 5,000,000 names are written (kept; reused when there)")
    a = ap.parse_args()
    a.runs = max(a.runs, 5)

    program = os.path.join(a.build, "bench", "bench_window")
    if not os.access(program, os.X_OK):
        sys.exit("no %s: build first with\n  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "
                 "&& cmake --build build" % program)
    if not shutil.which("mdb-export"):
        sys.exit("mdb-export is not installed (Debian package mdbtools)")
    databases = []
    for db in a.databases or default_databases():
        if os.path.exists(db):
            databases.append(os.path.abspath(db))
        else:
            note("note: %s is missing, skipped" % db)
    if not databases:
        sys.exit("no database to measure")

    runtime = tempfile.mkdtemp(prefix="orvendal-bench-")
    os.chmod(runtime, 0o700)
    display = None
    try:
        if a.generate_5m:
            maker = os.path.join(a.build, "bench", "bench_make_names")
            target = a.keep_5m or os.path.join(runtime, "names-5m.mdb")
            if not os.path.exists(target):
                note("writing 5,000,000 names to %s ..." % target)
                subprocess.run([maker, os.path.join(REPO, "data", "sample.mdb"), target,
                                "5000000"], check=True, stdout=subprocess.DEVNULL,
                               timeout=TIMEOUT)
            databases.append(os.path.abspath(target))
        display = Display()
        probe = Probe(program, display, runtime)
        results = [measure(probe, db, a.runs, a.count, a.seed) for db in databases]
        print(table(results, a.runs, a.count, display.platform))
    finally:
        if display:
            display.close()
        shutil.rmtree(runtime, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
