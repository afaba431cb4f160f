"""`Tavrolin FICHERO.mdb`, as the file manager starts it: that list is opened
instead of the one beside the program or the one the settings name (the
name box tells which); a relative path is taken from the current folder; a
missing file's message names that file's folder; more than one file is bad
usage (status 2) and shows no window."""

import os
import shutil
import subprocess

import harness


def description(acc):
    combos = acc.find(name="Nombre", role="combo box")
    return combos[0].description if combos else None


def opens(s, folder, args, want, cwd=None):
    s.start(folder, args=args, cwd=cwd)
    win = s.wait_window("^Orvendal$", timeout=s.timeout(30))
    assert win, "no window for %r" % (args,)
    acc = harness.Accessible(s, timeout=s.timeout(20))
    harness.wait_equal(lambda: description(acc), want, s.timeout(20),
                       "the list opened by %r" % (args,))
    assert not acc.top_levels(), "a message is shown"
    code = s.close_window(win)
    assert code == 0, "exit status %r after closing" % code


def test(program, data):
    with harness.Session(program, wm=True) as s:
        folder = s.install(harness.SAMPLE)
        listas = os.path.join(s.env["HOME"], "Listas de flora")
        os.makedirs(listas)
        own = os.path.join(listas, "Flora \u00edbera.mdb")
        shutil.copyfile(os.path.join(data, "names-40k.mdb"), own)
        # The settings name a list too: the command line wins.
        os.makedirs(os.path.join(s.env["HOME"], ".config", "Orvendal"))
        with open(os.path.join(s.env["HOME"], ".config", "Orvendal", "Orvendal.conf"), "w") as f:
            f.write("[BaseDatos]\nRuta=%s\n" % os.path.join(folder, "Tavrolin.mdb"))

        opens(s, folder, [own], "40 000 nombres \u2014 " + own)
        # Relative to the current folder, not to the program's or the home.
        opens(s, folder, ["Flora \u00edbera.mdb"], "40 000 nombres \u2014 " + own, cwd=listas)
        # Without an argument, the settings' list as before.
        opens(s, folder, [], "61 nombres \u2014 " + os.path.join(folder, "Tavrolin.mdb"))

        # A file that is not there: the message names its folder.
        missing = os.path.join(s.tmp, "otra carpeta", "Falta.mdb")
        s.start(folder, args=[missing])
        win = s.wait_window("^Orvendal$", timeout=s.timeout(30))
        assert win, "no message"
        acc = harness.Accessible(s, timeout=s.timeout(20))
        expected = ("Error en la conexi\u00f3n con la base de datos, asegurese de que la base "
                    "de datos est\u00e1 en la ruta " + os.path.dirname(missing) +
                    " o no est\u00e1 en uso por otro usuario.")
        harness.wait_until(lambda: expected in [n.name for n in acc.find(role="label")],
                           s.timeout(20), "the message naming the file's folder")
        assert not acc.find(name="Nombre", role="combo box"), "main window shown"
        code = s.press_ok(win)
        assert code not in (None, 0), "exit status %r" % code

    # Two files: bad usage, said on standard error, and no window at all.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    r = subprocess.run([program, "una.mdb", "otra.mdb"], env=env, capture_output=True,
                       text=True, timeout=60)
    assert r.returncode == 2, (r.returncode, r.stderr)
    assert "Uso: Tavrolin [FICHERO.mdb]" in r.stderr, r.stderr
    # The version needs no screen.
    r = subprocess.run([program, "--version"], env={"PATH": os.environ.get("PATH", "")},
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0 and r.stdout.startswith("Tavrolin "), (r.returncode, r.stdout)


if __name__ == "__main__":
    harness.main(test)
