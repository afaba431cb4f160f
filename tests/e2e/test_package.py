"""The Debian package: built with CPack from this build, checked by lintian
(no errors), installed with apt-get as a user installs a downloaded
package, started on the sample list and on a list named in the settings
file, then upgraded over the user's own list and removed, with that list
left in place every time (and the purge saying so); purged while the list
is the untouched sample, nothing is left in the program's folder. Lintian
finds no hardening or unneeded-section tags.

It installs on this machine, so it runs only as root with apt-get and dpkg
at hand, on a machine without orvendal installed; otherwise it says why and
is skipped (exit 77)."""

import argparse
import fcntl
import glob
import os
import shutil
import subprocess
import sys
import tempfile

import harness

SKIP = 77
PROGRAM_DIR = "/usr/lib/orvendal"
LIST = PROGRAM_DIR + "/Tavrolin.mdb"
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=120"]


def skip(why):
    harness.log("SKIPPED:", why)
    sys.exit(SKIP)


def run(cmd, **kw):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)
    out = p.stdout.decode(errors="replace")
    assert p.returncode == 0, "%s failed (%d):\n%s" % (" ".join(cmd), p.returncode, out[-4000:])
    return out


def read(path):
    with open(path, "rb") as f:
        return f.read()


def installed():
    p = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "orvendal"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b"install ok installed" in p.stdout


def description(acc):
    combos = acc.find(name="Nombre", role="combo box")
    return combos[0].description if combos else None


def start_installed(s, want):
    """Starts the installed program by its name on PATH and checks which
    list the name box tells of."""
    env = dict(s.env)
    env["PATH"] = "/usr/bin:" + env.get("PATH", "")
    s.app = subprocess.Popen(["Tavrolin"], env=env, cwd=s.tmp,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    win = s.wait_window("^Orvendal$", timeout=30 * s.slow)
    assert win, "no window"
    acc = harness.Accessible(s, timeout=20 * s.slow)
    harness.wait_equal(lambda: description(acc), want, 20 * s.slow, "the name box's description")
    assert not acc.top_levels(), "a message is shown"
    code = s.close_window(win)
    assert code == 0, "exit status %r after closing the window" % code


def test(a):
    if os.geteuid() != 0:
        skip("installing a package needs root")
    for tool in ("apt-get", "dpkg", "dpkg-query", "cpack"):
        if not shutil.which(tool):
            skip("no %s on this machine" % tool)
    if harness.is_sanitized(a.program):
        skip("a sanitizer build is not packaged")
    # One install at a time on this machine, whichever build runs the test.
    lock = open(os.path.join(tempfile.gettempdir(), "orvendal-package-test.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    if installed() or os.path.lexists(PROGRAM_DIR):
        skip("orvendal is already installed here (or %s exists)" % PROGRAM_DIR)

    out = tempfile.mkdtemp(prefix="orvendal-package-")
    try:
        run(["cpack", "-G", "DEB", "-B", out, "--config",
             os.path.join(a.build, "CPackConfig.cmake")])
        debs = glob.glob(os.path.join(out, "orvendal_*.deb"))
        assert len(debs) == 1, debs
        deb = debs[0]
        contents = run(["dpkg-deb", "-c", deb])
        assert "./usr/lib/orvendal/Tavrolin\n" in contents.replace(" ", "\n") or \
            "/usr/lib/orvendal/Tavrolin " in contents + " ", contents
        assert LIST.lstrip("/") not in contents, "the package owns the list beside the program"
        if shutil.which("lintian"):
            report = run(["lintian", "--fail-on", "error", "-I", deb]).strip()
            harness.log(report or "lintian: clean")
            bad = [l for l in report.splitlines()
                   if "hardening-" in l or "binary-has-unneeded-section" in l]
            assert not bad, "lintian: %s" % bad

        # Installed as a user installs a downloaded package.
        run(APT + ["install", "./" + os.path.basename(deb)], cwd=out)
        sample = read(harness.SAMPLE)
        assert read(LIST) == sample, "the sample list is not beside the program"
        for f in ("/usr/share/applications/org.orvendal.Orvendal.desktop",
                  "/usr/share/metainfo/org.orvendal.Orvendal.metainfo.xml",
                  "/usr/share/icons/hicolor/scalable/apps/orvendal.svg",
                  "/usr/share/icons/hicolor/256x256/apps/orvendal.png",
                  "/usr/bin/orvendal", "/usr/share/man/man1/orvendal.1.gz"):
            assert os.path.exists(f), f
        if shutil.which("appstreamcli"):
            harness.log(run(["appstreamcli", "validate", "--no-net",
                             "/usr/share/metainfo/org.orvendal.Orvendal.metainfo.xml"]).strip())
        if shutil.which("desktop-file-validate"):
            run(["desktop-file-validate", "/usr/share/applications/org.orvendal.Orvendal.desktop"])

        with harness.Session(a.program, wm=True) as s:
            start_installed(s, "61 nombres \u2014 " + LIST)
            # A list of the user's own, named in the settings file.
            home = s.env["HOME"]
            os.makedirs(os.path.join(home, "Listas"))
            own = os.path.join(home, "Listas", "Flora.mdb")
            shutil.copyfile(os.path.join(a.data, "names-40k.mdb"), own)
            os.makedirs(os.path.join(home, ".config", "Orvendal"))
            with open(os.path.join(home, ".config", "Orvendal", "Orvendal.conf"), "w") as f:
                f.write("[BaseDatos]\nRuta=~/Listas/Flora.mdb\n")
            start_installed(s, "40 000 nombres \u2014 " + own)

        # The administrator's own list beside the program outlives an
        # upgrade, a removal and a purge.
        mine = read(os.path.join(a.data, "collation.mdb"))
        with open(LIST, "wb") as f:
            f.write(mine)
        run(APT + ["install", "--reinstall", "./" + os.path.basename(deb)], cwd=out)
        assert read(LIST) == mine, "reinstalling replaced the list"
        run(APT + ["remove", "orvendal"])
        assert not os.path.exists(PROGRAM_DIR + "/Tavrolin"), "the program is still there"
        assert read(LIST) == mine, "removing the package changed the list"
        # Purged too (dpkg: apt knows no package left without conffiles).
        said = run(["dpkg", "--purge", "orvendal"])
        assert read(LIST) == mine, "purging the package changed the list"
        assert "se conserva " + LIST + ": no es la lista de muestra" in said, said

        # Installed and purged again with the sample untouched: nothing of
        # the package is left beside the program.
        os.remove(LIST)
        run(APT + ["install", "./" + os.path.basename(deb)], cwd=out)
        assert read(LIST) == sample, "the sample list is not beside the program"
        said = run(["dpkg", "--purge", "orvendal"])
        assert not os.path.lexists(PROGRAM_DIR), \
            "left after a purge: %s" % os.listdir(PROGRAM_DIR)
        assert "not empty" not in said, said
    finally:
        if installed():
            subprocess.run(APT + ["purge", "orvendal"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        # The folder did not exist before the test: what is left is ours.
        shutil.rmtree(PROGRAM_DIR, ignore_errors=True)
        shutil.rmtree(out, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args()
    try:
        test(a)
    except AssertionError as e:
        harness.log("FAILED:", e)
        sys.exit(1)
    harness.log("passed")


if __name__ == "__main__":
    main()
