"""`cmake --install` puts the program and its database together, and
installing again keeps the list already there; started through the link on
PATH, the program finds the database beside itself."""

import argparse
import os
import subprocess
import sys
import tempfile

import harness


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--program", required=True)
    a = ap.parse_args()
    prefix = tempfile.mkdtemp(prefix="orvendal-install-")
    subprocess.run(["cmake", "--install", a.build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    link = os.path.join(prefix, "bin", "Tavrolin")
    assert os.path.islink(link), "no link on PATH"
    folder = os.path.join(prefix, "lib", "orvendal")
    assert os.path.exists(os.path.join(folder, "Tavrolin.mdb")), "database not installed"
    for f in ["share/applications/org.orvendal.Orvendal.desktop",
              "share/metainfo/org.orvendal.Orvendal.metainfo.xml",
              "share/icons/hicolor/scalable/apps/orvendal.svg"] + \
            ["share/icons/hicolor/%dx%d/apps/orvendal.png" % (n, n)
             for n in (16, 24, 32, 48, 64, 128, 256)]:
        assert os.path.exists(os.path.join(prefix, f)), f
    # Installing again keeps the list that is there: the user's own.
    # (Marked by an old time: a copy over it would carry a new one.)
    own = os.path.join(folder, "Tavrolin.mdb")
    os.utime(own, (1000000000, 1000000000))
    before = os.stat(own)
    subprocess.run(["cmake", "--install", a.build, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL)
    after = os.stat(own)
    assert (after.st_ino, after.st_mtime) == (before.st_ino, before.st_mtime), \
        "installing again replaced the list"
    with open(os.path.join(prefix, "share/applications/org.orvendal.Orvendal.desktop")) as d:
        entry = d.read()
    assert "Name=Orvendal" in entry and "Exec=Tavrolin" in entry, entry
    with harness.Session(a.program, wm=True) as s:
        env = dict(s.env)
        env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
        s.app = subprocess.Popen(["Tavrolin"], env=env, cwd=s.tmp,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        win = s.wait_window("^Orvendal$", timeout=30 * s.slow)
        assert win, "no window"
        acc = harness.Accessible(s, timeout=20 * s.slow)
        harness.wait_until(lambda: acc.find(name="Nombre", role="combo box"), 20 * s.slow,
                           "the main window's name box")
        assert s.close_window(win) == 0
    subprocess.run(["rm", "-rf", prefix])


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        harness.log("FAILED:", e)
        sys.exit(1)
    harness.log("passed")
