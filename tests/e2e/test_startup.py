"""The real program starts on the database beside it and shows its window;
with the database missing it shows the message, OK ends it, and no main
window is ever shown."""

import os
import time

import harness


def check_window(session, data):
    folder = session.install(os.path.join(data, "sample.mdb"))
    session.start(folder)
    win = session.wait_window("^Orvendal$")
    assert win, "no window titled Orvendal"
    time.sleep(1.0)
    shot = session.screenshot(os.path.join(harness.artifacts_dir(), "startup-window.png"))
    harness.log("screenshot:", shot)
    acc = harness.Accessible(session)
    windows = acc.find(name="Orvendal")
    assert any(w.getRoleName() in ("frame", "filler", "window") for w in windows), windows
    assert acc.field("Nombre") == "", "name box not empty after start"
    assert acc.field("Familia") == ""
    assert acc.field("Estatus") == ""
    labels = acc.labels()
    assert any(l.startswith("Orvendal") for l in labels), labels
    assert any(l.startswith("Dise\u00f1o") for l in labels), labels
    # Closing the window ends the program cleanly.
    session.xdotool("windowactivate", "--sync", win, check=False)
    session.key("alt+F4")
    code = session.wait_exit(20)
    assert code == 0, "exit status %r after closing" % code
    db = os.path.join(folder, "Tavrolin.mdb")
    assert sorted(os.listdir(folder)) == ["Tavrolin", "Tavrolin.mdb"], os.listdir(folder)
    with open(db, "rb") as a, open(os.path.join(data, "sample.mdb"), "rb") as b:
        assert a.read() == b.read(), "the database was changed"


def check_missing(session):
    folder = session.install(None, name="nodb")
    session.start(folder)
    win = session.wait_window("^Orvendal$")
    assert win, "no message shown"
    time.sleep(0.8)
    session.screenshot(os.path.join(harness.artifacts_dir(), "startup-missing.png"))
    acc = harness.Accessible(session)
    expected = ("Error en la conexi\u00f3n con la base de datos, asegurese de que la base de "
                "datos est\u00e1 en la ruta " + folder + " o no est\u00e1 en uso por otro usuario.")
    texts = [n.name for n in acc.find(role="label")] + [acc.text_of(n) for n in acc.find(role="label")]
    assert expected in texts, texts
    assert not acc.find(name="Nombre", role="combo box"), "main window shown"
    assert len(session.find_windows("^Orvendal$")) == 1
    session.xdotool("windowactivate", "--sync", win, check=False)
    session.key("Return")
    code = session.wait_exit(20)
    assert code not in (None, 0), "exit status %r" % code
    assert code > 0, "ended by a signal"


def test(program, data):
    # One session for both: the accessibility client binds to one bus.
    with harness.Session(program, wm=True) as s:
        check_window(s, data)
        check_missing(s)


if __name__ == "__main__":
    harness.main(test)
