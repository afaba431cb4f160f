"""Qt's own texts are Spanish whatever the system's locale: on an English
system the message button reads "Aceptar". (The context menus, which the
accessibility bus does not list while they pop up, are checked by
tst_ventana.)"""

import harness


def check_message_button(s):
    folder = s.install(None, name="sin-lista")
    s.start(folder)
    win = s.wait_window("^Orvendal$", timeout=30 * s.slow)
    assert win, "no message"
    acc = harness.Accessible(s, timeout=20 * s.slow)
    buttons = harness.wait_until(lambda: acc.find(role="push button"), 20 * s.slow,
                                 "the message's button")
    assert [b.name for b in buttons] == ["Aceptar"], [b.name for b in buttons]
    code = s.press_ok(win)
    assert code == 1, "exit status %r" % code


def test(program, data):
    with harness.Session(program, wm=True) as s:
        # An English system: Qt's texts are Spanish all the same.
        for var in ("LANGUAGE", "LC_MESSAGES", "LC_ALL"):
            s.env.pop(var, None)
        s.env["LANG"] = "C.UTF-8"
        s.env["LANGUAGE"] = "en"
        check_message_button(s)


if __name__ == "__main__":
    harness.main(test)
