"""The real program starts on the database beside it and shows its window;
with the database missing it shows the message, OK ends it, and no main
window is ever shown."""

import os

import harness


def check_window(session, data):
    folder = session.install(harness.SAMPLE)
    session.start(folder)
    win = session.wait_window("^Orvendal$", timeout=30 * session.slow)
    assert win, "no window titled Orvendal"
    acc = harness.Accessible(session, timeout=20 * session.slow)
    harness.wait_until(lambda: acc.find(name="Nombre", role="combo box"), 20 * session.slow,
                       "the name box on the accessibility bus")
    shot = session.screenshot(os.path.join(harness.artifacts_dir(), "startup-window.png"))
    harness.log("screenshot:", shot)
    windows = acc.find(name="Orvendal")
    # The window is a frame (a top-level window) to a screen reader.
    roles = [w.getRoleName() for w in windows if w.getRoleName() != "application"]
    assert roles == ["frame"], roles
    assert acc.field("Nombre") == "", "name box not empty after start"
    assert acc.field("Familia") == ""
    assert acc.field("Estatus") == ""
    labels = acc.labels()
    assert any(l.startswith("Orvendal") for l in labels), labels
    assert any(l.startswith("Dise\u00f1o") for l in labels), labels
    # Closing the window ends the program cleanly.
    code = session.close_window(win)
    assert code == 0, "exit status %r after closing" % code
    db = os.path.join(folder, "Tavrolin.mdb")
    assert sorted(os.listdir(folder)) == ["Tavrolin", "Tavrolin.mdb"], os.listdir(folder)
    with open(db, "rb") as a, open(harness.SAMPLE, "rb") as b:
        assert a.read() == b.read(), "the database was changed"


def check_missing(session):
    folder = session.install(None, name="nodb")
    session.start(folder)
    win = session.wait_window("^Orvendal$", timeout=30 * session.slow)
    assert win, "no message shown"
    acc = harness.Accessible(session, timeout=20 * session.slow)
    expected = ("Error en la conexi\u00f3n con la base de datos, asegurese de que la base de "
                "datos est\u00e1 en la ruta " + folder + " o no est\u00e1 en uso por otro usuario.")

    def texts():
        labels = acc.find(role="label")
        return [n.name for n in labels] + [acc.text_of(n) for n in labels]

    harness.wait_until(lambda: expected in texts(), 20 * session.slow, "the message text")
    session.screenshot(os.path.join(harness.artifacts_dir(), "startup-missing.png"))
    assert not acc.find(name="Nombre", role="combo box"), "main window shown"
    assert len(session.find_windows("^Orvendal$")) == 1
    code = session.press_ok(win)
    assert code not in (None, 0), "exit status %r" % code
    assert code > 0, "ended by a signal"


def test(program, data):
    # One session for both: the accessibility client binds to one bus.
    with harness.Session(program, wm=True) as s:
        check_window(s, data)
        check_missing(s)


if __name__ == "__main__":
    harness.main(test)
