"""`cmake --install` puts the program and its database together, and
installing again keeps the list already there; started through the link on
PATH, the program finds the database beside itself. The lower-case command
`orvendal` and every manual page are there (Spanish, with SEE ALSO), the
desktop entry opens .mdb files and validates, and every place that tells the
version tells the project's."""

import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

import harness


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--version", required=True, help="the project's version")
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
    desktop = os.path.join(prefix, "share/applications/org.orvendal.Orvendal.desktop")
    with open(desktop) as d:
        entry = d.read()
    assert "Name=Orvendal" in entry and "Exec=Tavrolin %f\n" in entry, entry
    assert "MimeType=application/vnd.ms-access;application/x-msaccess;\n" in entry, entry
    if shutil.which("desktop-file-validate"):
        r = subprocess.run(["desktop-file-validate", desktop], capture_output=True, text=True)
        assert r.returncode == 0 and not r.stdout.strip(), r.stdout + r.stderr
    check_commands_and_pages(prefix, a.version)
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


def page_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        return f.read()


def check_commands_and_pages(prefix, version):
    """Both commands of the window and the checker on PATH, each with its
    Spanish manual page, and the version everywhere it is told."""
    bin_dir = os.path.join(prefix, "bin")
    for command in ("Tavrolin", "orvendal", "orvendal-verificar"):
        link = os.path.join(bin_dir, command)
        assert os.path.islink(link), "no command %s" % command
        r = subprocess.run([link, "--version"], capture_output=True, text=True, timeout=60,
                           env={"PATH": os.environ.get("PATH", "")})
        first = r.stdout.splitlines()[0].split() if r.stdout else []
        assert r.returncode == 0 and first[-1:] == [version] and "GPL" in r.stdout, \
            (command, r.returncode, r.stdout, r.stderr)
    man = os.path.join(prefix, "share", "man", "man1")
    pages = {}
    for command in ("Tavrolin", "orvendal", "orvendal-verificar", "orvendal-lotes"):
        found = [f for f in os.listdir(man) if f.split(".1")[0] == command]
        assert len(found) == 1, (command, os.listdir(man))
        pages[command] = page_text(os.path.join(man, found[0]))
    for command, text in pages.items():
        th = next(l for l in text.splitlines() if l.startswith(".TH "))
        assert '"Orvendal %s"' % version in th, (command, th)
        for heading in (".SH NOMBRE", ".SH SINOPSIS", ".SH DESCRIPCI\u00d3N",
                        ".SH V\u00c9ASE TAMBI\u00c9N"):
            assert heading in text, (command, heading)
        assert ".SH NAME" not in text and ".SH SEE ALSO" not in text, command
    assert pages["orvendal"] == pages["Tavrolin"], "orvendal(1) is not the page of Tavrolin"
    assert ".BR orvendal\\-verificar (1)" in pages["Tavrolin"]
    assert ".BR Tavrolin (1)" in pages["orvendal-verificar"]
    assert ".BR Tavrolin (1)" in pages["orvendal-lotes"]
    with open(os.path.join(prefix, "share/metainfo/org.orvendal.Orvendal.metainfo.xml")) as f:
        metainfo = f.read()
    assert '<release version="%s"' % version in metainfo, metainfo
    changelog = page_text(os.path.join(prefix, "share/doc/orvendal/changelog.Debian.gz"))
    assert changelog.startswith("orvendal (%s-1) " % version), changelog.splitlines()[0]


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        harness.log("FAILED:", e)
        sys.exit(1)
    harness.log("passed")
