"""Looking names up in the real window. Names are picked with the mouse (a
click on the drop-down arrow, the wheel to bring the entry into view, a
click on the entry) and with Up/Down in the name box while its list is
closed. After each lookup the window is read through the accessibility bus:
the status, the caption above the related names, the related names and the
family. A name without a status shows the message, which OK closes; the
window is then left without status and related names, with the family, and
the next lookup replaces everything."""

import os
import time

import harness

MESSAGE = "El nombre seleccionado no tiene estatus, por favor escoja otro nombre"


class Window:
    """The controls of the main window, found once on the accessibility bus."""

    def __init__(self, session, acc, xid):
        self.s = session
        self.acc = acc
        self.xid = xid
        self.frame = acc.one("Orvendal", "frame")
        self.combo = acc.one("Nombre", "combo box")
        children = acc.find_children(self.combo)
        self.name_text = next(c for c in children if c.getRoleName() in ("text", "entry"))
        self.drop = next(c for c in children if c.getRoleName() == "list")
        self.familia = acc.one("Familia", "text")
        self.estatus = acc.one("Estatus", "text")
        lists = [n for n in acc.find(role="list") if n.parent.getRoleName() != "combo box"]
        assert len(lists) == 1, "related-names list: %r" % [n.name for n in lists]
        self.related = lists[0]
        self.fixed_labels = [n for n in acc.find(role="label") if n.name.startswith("Orvendal")
                             or n.name.startswith("Dise\u00f1o")
                             or n.name in ("Nombre", "Familia", "Estatus")]
        assert len(self.fixed_labels) == 5, [n.name for n in self.fixed_labels]

    def related_names(self):
        return [c.name for c in self.acc.find_children(self.related)
                if c.getRoleName() == "list item"]

    def caption_shown(self):
        """The captions of the showing labels other than the fixed ones: the
        caption above the related names, when it is shown."""
        fixed = [n.name for n in self.fixed_labels]
        return [n.name for n in self.acc.find(role="label")
                if self.acc.is_showing(n) and n.name not in fixed]

    def shown(self):
        """What the window shows of the current lookup."""
        return {
            "Nombre": self.acc.text_of(self.name_text),
            "Estatus": self.acc.text_of(self.estatus),
            "caption": self.caption_shown(),
            "related": self.related_names(),
            "Familia": self.acc.text_of(self.familia),
        }

    def name_box_focused(self):
        return self.acc.is_focused(self.name_text) or self.acc.is_focused(self.combo)


def expected(name, status, caption, related, family):
    return {"Nombre": name, "Estatus": status, "caption": [caption] if caption else [],
            "related": related, "Familia": family}


def wait_shown(s, w, want, what):
    harness.wait_equal(w.shown, want, s.timeout(10), what)
    # The caption, when shown, is the one directly above the related names.
    if want["caption"]:
        label = next(n for n in w.acc.find(role="label")
                     if n.name == want["caption"][0] and w.acc.is_showing(n))
        lx, ly, lw, lh = w.acc.extents(label)
        rx, ry, rw, rh = w.acc.extents(w.related)
        assert lx == rx and ly < ry <= ly + lh + 10, \
            "caption at %r, list at %r" % ((lx, ly, lw, lh), (rx, ry, rw, rh))
        assert w.related.name in (want["caption"][0], "Nombres relacionados"), w.related.name
    assert not w.acc.top_levels(), "a message is shown after %s" % what
    assert not w.acc.is_showing(w.drop), "the list of names is open after %s" % what


def pick_with_mouse(s, w, name):
    """Opens the list with a click on the arrow, turns the wheel until the
    entry `name` is wholly in view and clicks it."""
    acc = w.acc
    x, y, cw, ch = acc.extents(w.combo)
    s.click(x + cw - 8, y + ch // 2, delay=0)
    harness.wait_until(lambda: acc.is_showing(w.drop), s.timeout(10), "the list to open")
    item = next((c for c in acc.find_children(w.drop)
                 if c.getRoleName() == "list item" and c.name == name), None)
    assert item is not None, "no entry %r in the name box" % name
    lx, ly, lw, lh = acc.extents(w.drop)
    for _ in range(200):
        ix, iy, iw, ih = acc.extents(item)
        if iy >= ly and iy + ih <= ly + lh:
            break
        s.wheel(lx + lw // 2, ly + lh // 2, up=iy < ly)
        # Wait for the list to scroll (it does not at its ends).
        deadline = time.time() + s.timeout(0.5)
        while acc.extents(item)[1] == iy and time.time() < deadline:
            time.sleep(0.02)
    else:
        raise AssertionError("the entry %r never came into view" % name)
    s.click(ix + min(iw // 3, 150), iy + ih // 2, delay=0)
    harness.wait_until(lambda: not acc.is_showing(w.drop), s.timeout(10),
                       "the list to close after the click on %r" % name)


def press_in_name_box(s, w, key):
    """A real key press in the name box while its list is closed."""
    harness.wait_until(w.name_box_focused, s.timeout(10), "the focus in the name box")
    assert not w.acc.is_showing(w.drop), "the list is open"
    s.key(key, delay=0)


def wait_message(s, w, what):
    """The message of a name without status; returns its alert."""
    alerts = harness.wait_until(w.acc.top_levels, s.timeout(10), "the message after " + what)
    assert len(alerts) == 1, "%d messages after %s" % (len(alerts), what)
    box = alerts[0]
    assert box.name == "Orvendal", "message titled %r" % box.name
    children = w.acc.find_children(box)
    texts = [c.name for c in children if c.getRoleName() == "label"]
    assert texts == [MESSAGE], texts
    buttons = [c for c in children if c.getRoleName() == "push button"]
    assert [b.name for b in buttons] == ["Aceptar"], [b.name for b in buttons]
    # On the screen: a modal dialog window titled with the program title.

    def modal_box():
        return [x for x in s.find_windows("^Orvendal$")
                if x != w.xid and "MODAL" in s.net_wm_state(x)]
    harness.wait_until(modal_box, s.timeout(10), "a modal window titled Orvendal")
    # While the message is open the related names are already gone.
    assert w.related_names() == [], w.related_names()
    return box, buttons[0]


def wait_message_closed(s, w):
    harness.wait_until(lambda: not w.acc.top_levels(), s.timeout(10), "the message to close")


def no_second_message(s, w, what):
    """One lookup shows the message once: none follows a moment later."""
    time.sleep(s.timeout(0.3))
    assert not w.acc.top_levels(), "the message came again after %s" % what


def test(program, data):
    shots = harness.artifacts_dir()
    with harness.Session(program, wm=True) as s:
        s.start(s.install(harness.SAMPLE))
        xid = s.wait_window("^Orvendal$", timeout=s.timeout(30))
        assert xid, "no window titled Orvendal"
        acc = harness.Accessible(s)
        w = Window(s, acc, xid)
        harness.wait_equal(w.shown, expected("", "", None, [], ""), s.timeout(10),
                           "the window before any lookup")

        # A correct name with three synonyms, picked with the mouse.
        pick_with_mouse(s, w, "Quercus rugosa N\u00e9e")
        wait_shown(s, w, expected("Quercus rugosa N\u00e9e", "Nombre correcto",
                                  "Sin\u00f3nimo(s)",
                                  ["Quercus diversicolor Trel.", "Quercus reticulata Bonpl.",
                                   "Quercus vellifera Trel."], "Fagaceae"),
                   "Quercus rugosa N\u00e9e")
        harness.log("screenshot:", s.screenshot(os.path.join(shots, "lookup-correct-name.png")))

        # Another family: the list is replaced, not added to.
        pick_with_mouse(s, w, "Rubus plicatus Weihe & Nees")
        wait_shown(s, w, expected("Rubus plicatus Weihe & Nees", "Nombre correcto",
                                  "Sin\u00f3nimo(s)", ["Rubus fruticosus L."], "Rosaceae"),
                   "Rubus plicatus Weihe & Nees")

        # Up with the list closed: the entry before, a synonym of two names.
        press_in_name_box(s, w, "Up")
        wait_shown(s, w, expected("Rubus fruticosus L.", "Sin\u00f3nimo", "Nombre correcto",
                                  ["Rubus plicatus Weihe & Nees", "Rubus ulmifolius Schott"],
                                  "Rosaceae"),
                   "Up to Rubus fruticosus L.")
        harness.log("screenshot:", s.screenshot(os.path.join(shots, "lookup-synonym.png")))

        # A synonym of one name, then Down to the name without status.
        pick_with_mouse(s, w, "Quercus sessiliflora Salisb.")
        sessiliflora = expected("Quercus sessiliflora Salisb.", "Sin\u00f3nimo",
                                "Nombre correcto", ["Quercus petraea (Matt.) Liebl."],
                                "Fagaceae")
        wait_shown(s, w, sessiliflora, "Quercus sessiliflora Salisb.")
        no_status = expected("Quercus sp.", "", None, [], "Fagaceae")

        press_in_name_box(s, w, "Down")
        _, ok = wait_message(s, w, "Down to Quercus sp.")
        harness.log("screenshot:", s.screenshot(os.path.join(shots, "lookup-message.png")))
        harness.wait_until(lambda: acc.is_focused(ok), s.timeout(10), "the focus on OK")
        s.key("Return", delay=0)
        wait_message_closed(s, w)
        wait_shown(s, w, no_status, "Quercus sp. after OK")
        no_second_message(s, w, "OK")
        harness.wait_until(w.name_box_focused, s.timeout(10), "the focus back in the name box")

        # The next lookup replaces the empty one.
        press_in_name_box(s, w, "Up")
        wait_shown(s, w, sessiliflora, "Up back to Quercus sessiliflora Salisb.")

        # The message again, closed with a click on OK this time.
        press_in_name_box(s, w, "Down")
        _, ok = wait_message(s, w, "Down to Quercus sp. again")
        bx, by, bw, bh = acc.extents(ok)
        s.click(bx + bw // 2, by + bh // 2, delay=0)
        wait_message_closed(s, w)
        wait_shown(s, w, no_status, "Quercus sp. after a click on OK")
        no_second_message(s, w, "a click on OK")

        # A correct name without synonyms: the caption over an empty list.
        press_in_name_box(s, w, "Down")
        wait_shown(s, w, expected("Quercus suber L.", "Nombre correcto", "Sin\u00f3nimo(s)",
                                  [], "Fagaceae"),
                   "Down to Quercus suber L.")

        code = s.close_window(xid)
        assert code == 0, "exit status %r after closing" % code


if __name__ == "__main__":
    harness.main(test)
