"""The real program on damaged copies of sample.mdb: cut at random points
and at page boundaries, bytes flipped in random pages, pages swapped, zero
length, text files. Every run must end with the main window or a message
box (both titled "Orvendal"), and closing it (Return for a message, alt+F4
for the window) must end the program normally, with status 0 or 1: never
a signal, never a hang. The database is never written and no file appears
beside it.

The copies are made from a fixed seed, so a failure names a copy that can
be made again. Several workers, each with an X display of its own, share
the copies."""

import hashlib
import multiprocessing
import os
import random
import signal
import sys
import time

import harness

PAGE = 4096
SEED = 20261218
WORKERS = max(1, min(6, (os.cpu_count() or 2) - 1))


def damaged_copies(sample):
    """(name, bytes) of every damaged copy."""
    rnd = random.Random(SEED)
    pages = len(sample) // PAGE
    out = [("zero length", b""),
           ("text", "Quercus rugosa N\u00e9e\tFagaceae\n".encode() * 300),
           ("text, one line", b"Standard Jet DB\n"),
           ("header page alone", sample[:PAGE])]
    for i in range(60):
        cut = rnd.randrange(1, len(sample))
        out.append(("cut at byte %d" % cut, sample[:cut]))
    for i in range(20):
        cut = rnd.randrange(1, pages) * PAGE
        out.append(("cut at page %d" % (cut // PAGE), sample[:cut]))
    for i in range(80):
        b = bytearray(sample)
        what = []
        for _ in range(rnd.randint(1, 3)):
            page = rnd.randrange(pages)
            for _ in range(rnd.randint(1, 64)):
                at = page * PAGE + rnd.randrange(PAGE)
                b[at] ^= rnd.randint(1, 255)
            what.append(str(page))
        out.append(("bytes flipped in page(s) %s #%d" % (",".join(what), i), bytes(b)))
    for i in range(40):
        b = bytearray(sample)
        what = []
        for _ in range(rnd.randint(1, 2)):
            p, q = rnd.sample(range(pages), 2)
            b[p * PAGE:(p + 1) * PAGE], b[q * PAGE:(q + 1) * PAGE] = \
                b[q * PAGE:(q + 1) * PAGE], b[p * PAGE:(p + 1) * PAGE]
            what.append("%d<->%d" % (p, q))
        out.append(("pages swapped %s" % " ".join(what), bytes(b)))
    for i in range(12):
        b = bytearray(sample)
        p, q = rnd.sample(range(1, pages), 2)
        b[p * PAGE:(p + 1) * PAGE] = b[q * PAGE:(q + 1) * PAGE]
        page = rnd.randrange(1, pages)
        b[page * PAGE:(page + 1) * PAGE] = bytes(rnd.getrandbits(8) for _ in range(PAGE))
        cut = rnd.randrange(PAGE, len(b))
        out.append(("page %d copied over %d, page %d random, cut at %d" % (q, p, page, cut),
                    bytes(b[:cut])))
    return out


def is_main_window(session, win):
    """The main window is at least its design size (963 x 492 pixels); a
    message box is much smaller."""
    try:
        g = session.geometry(win)
    except RuntimeError:
        return None
    return g.get("WIDTH", 0) >= 900 and g.get("HEIGHT", 0) >= 450


def run_one(session, folder, name, data):
    """Runs the program on `data` and closes what it shows. Returns
    (outcome, problem): problem is None when all went as it must."""
    db = os.path.join(folder, "Tavrolin.mdb")
    with open(db, "wb") as f:
        f.write(data)
    digest = hashlib.sha256(data).hexdigest()
    mtime = os.stat(db).st_mtime_ns
    app = session.start(folder)
    deadline = time.time() + session.timeout(20)
    outcome = None
    while app.poll() is None and time.time() < deadline:
        wins = session.find_windows("^Orvendal$")
        if not wins:
            time.sleep(0.05)
            continue
        win = wins[0]
        kind = is_main_window(session, win)
        if kind is None:
            time.sleep(0.05)
            continue
        # Let the window settle before closing it, as a user would.
        time.sleep(0.1)
        session.xdotool("windowactivate", "--sync", win, check=False)
        if kind:
            outcome = outcome or "window"
            session.key("alt+F4", delay=0.05)
        else:
            outcome = outcome or "message"
            session.key("Return", delay=0.05)
        # Wait for the window to go, or for the program to end.
        gone = time.time() + session.timeout(5)
        while app.poll() is None and time.time() < gone and win in session.find_windows(
                "^Orvendal$"):
            time.sleep(0.05)
    if app.poll() is None:
        app.kill()
        app.wait()
        return outcome, "no exit within the time allowed (a hang?)"
    code = session.wait_exit(5)
    if code is None or code < 0:
        return outcome, "ended by signal %s" % (signal.Signals(-code).name if code else code)
    if code not in (0, 1):
        return outcome, "exit status %d" % code
    if outcome is None:
        return outcome, "exit status %d without a window or a message" % code
    if sorted(os.listdir(folder)) != ["Tavrolin", "Tavrolin.mdb"]:
        return outcome, "files beside the database: %s" % sorted(os.listdir(folder))
    with open(db, "rb") as f:
        if hashlib.sha256(f.read()).hexdigest() != digest:
            return outcome, "the database was changed"
    if os.stat(db).st_mtime_ns != mtime:
        return outcome, "the modification time of the database changed"
    return outcome, None


def worker(program, sample_path, indices, results):
    with open(sample_path, "rb") as f:
        copies = damaged_copies(f.read())
    with harness.Session(program, wm=True) as session:
        folder = session.install(None)
        for i in indices:
            name, data = copies[i]
            try:
                outcome, problem = run_one(session, folder, name, data)
            except Exception as e:  # the harness itself failed: report it
                outcome, problem = None, "harness: %r" % e
            results.put((i, name, outcome, problem))
    results.put(None)


def test(program, data):
    sample = harness.SAMPLE
    with open(sample, "rb") as f:
        copies = damaged_copies(f.read())
    assert len(copies) >= 200, len(copies)
    ctx = multiprocessing.get_context("fork")
    results = ctx.Queue()
    procs = [ctx.Process(target=worker,
                         args=(program, sample, list(range(w, len(copies), WORKERS)), results))
             for w in range(WORKERS)]
    started = time.time()
    for p in procs:
        p.start()
    done, finished, failures, outcomes = 0, 0, [], {}
    while finished < WORKERS:
        item = results.get(timeout=900)
        if item is None:
            finished += 1
            continue
        i, name, outcome, problem = item
        done += 1
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        if problem:
            failures.append("%s: %s (%s)" % (name, problem, outcome))
            harness.log("FAIL", name, problem)
    for p in procs:
        p.join()
    harness.log("%d damaged copies in %.0f s on %d displays: %s"
                % (done, time.time() - started, WORKERS,
                   ", ".join("%s %d" % (k, v) for k, v in sorted(outcomes.items(), key=str))))
    assert done == len(copies), "only %d of %d copies ran" % (done, len(copies))
    assert not failures, "%d failed:\n  %s" % (len(failures), "\n  ".join(failures))


if __name__ == "__main__":
    harness.main(test)
