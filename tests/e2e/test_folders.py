"""The real program finds its list whatever its folder's name: a folder
named in Latin-1 bytes ("Flora España" in ISO-8859-1) and a folder whose
path is longer than the system's 4,095-byte limit both show their list, and
the name box tells which file it is."""

import os
import shutil
import subprocess

import harness


def description(acc):
    combos = acc.find(name="Nombre", role="combo box")
    return combos[0].description if combos else None


def run_in(s, data, dir_fd, shown_folder):
    """Copies the program and the sample into the folder open as `dir_fd`,
    starts it there by a relative name, and checks the list it shows."""
    for src, name in ((s.program, "Tavrolin"), (harness.SAMPLE, "Tavrolin.mdb")):
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o700, dir_fd=dir_fd)
        with open(src, "rb") as f, os.fdopen(fd, "wb") as out:
            shutil.copyfileobj(f, out)
    env = dict(s.env)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    s.app = subprocess.Popen(["./Tavrolin"], env=env, preexec_fn=lambda: os.fchdir(dir_fd),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    win = s.wait_window("^Orvendal$", timeout=30 * s.slow)
    assert win, "no window"
    acc = harness.Accessible(s, timeout=20 * s.slow)
    want = "61 nombres \u2014 " + shown_folder + "/Tavrolin.mdb"
    harness.wait_equal(lambda: description(acc), want, 20 * s.slow, "the name box's description")
    assert not acc.top_levels(), "a message is shown"
    code = s.close_window(win)
    assert code == 0, "exit status %r after closing the window" % code


def remove_tree(dir_fd, name):
    fd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=dir_fd)
    for entry in os.listdir(fd):
        try:
            os.unlink(entry, dir_fd=fd)
        except IsADirectoryError:
            remove_tree(fd, entry)
    os.close(fd)
    os.rmdir(name, dir_fd=dir_fd)


def test(program, data):
    with harness.Session(program, wm=True) as s:
        top = os.open(s.tmp, os.O_RDONLY | os.O_DIRECTORY)
        latin1 = b"Flora Espa\xf1a"
        os.mkdir(latin1, dir_fd=top)
        fd = os.open(latin1, os.O_RDONLY | os.O_DIRECTORY, dir_fd=top)
        run_in(s, data, fd, s.tmp + "/Flora Espa\u00f1a")
        os.close(fd)
        remove_tree(top, latin1)

        part = "r" * 200
        fd, shown = os.dup(top), s.tmp
        while len(shown.encode()) < 4200:
            os.mkdir(part, dir_fd=fd)
            deeper = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd, shown = deeper, shown + "/" + part
        run_in(s, data, fd, shown)
        os.close(fd)
        remove_tree(top, part)
        os.close(top)


if __name__ == "__main__":
    harness.main(test)
