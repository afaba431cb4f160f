"""Typing in the name box of the real window. Each typed character completes
the text with the first entry, in list order, that begins with what was
typed (ignoring case), writes the entry's own letters and selects the
completed tail; the drop-down list opens and highlights that entry, and the
keyboard stays with the text. Backspace and Delete erase without completing;
Enter closes the list and looks nothing up; Up and Down select, with the
list open or closed, and so look the name up; a click on an entry selects
it; Escape closes the list. After every key the window is read through the
accessibility bus: the text, its selection, whether the list is showing (and
its popup window on the screen) and which entry the list highlights."""

import os
import time

import harness
from test_lookup import Window, expected

QUERCUS_RUGOSA = expected("Quercus rugosa N\u00e9e", "Nombre correcto", "Sin\u00f3nimo(s)",
                          ["Quercus diversicolor Trel.", "Quercus reticulata Bonpl.",
                           "Quercus vellifera Trel."], "Fagaceae")
QUERCUS_SESSILIFLORA = expected("Quercus sessiliflora Salisb.", "Sin\u00f3nimo",
                                "Nombre correcto", ["Quercus petraea (Matt.) Liebl."],
                                "Fagaceae")
PINUS_PINEA = expected("Pinus pinea L.", "Nombre correcto", "Sin\u00f3nimo(s)", [], "Pinaceae")
NO_LOOKUP = expected(None, "", None, [], "")


class NameBox:
    """The name box as typing sees it, with the names in list order."""

    def __init__(self, session, window, names):
        self.s = session
        self.w = window
        self.acc = window.acc
        self.names = names
        self.typed = ""  # the text left of the caret, as the user typed it

    def popups(self):
        """The program's visible windows other than the main one: the open
        drop-down list is one."""
        out = self.s.xdotool("search", "--onlyvisible", "--pid", self.s.app.pid, check=False)
        return [x for x in out.split() if x != self.w.xid]

    def state(self):
        """Text, selection (start, end) or None, list open, highlighted rows."""
        t = self.w.name_text.queryText()
        selection = None
        if t.getNSelections() > 0:
            start, end = t.getSelection(0)
            if end > start:
                selection = (start, end)
        is_open = self.acc.is_showing(self.w.drop)
        highlighted = [c.name for c in self.acc.find_children(self.w.drop)
                       if c.getRoleName() == "list item" and
                       self.acc.has_state(c, self.acc.pyatspi.STATE_SELECTED)] if is_open else []
        return {"text": t.getText(0, t.characterCount), "selection": selection,
                "open": is_open, "highlighted": highlighted}

    def first_match(self, prefix):
        key = prefix.casefold()
        return next((n for n in self.names if n.casefold().startswith(key)), None)

    def wait(self, want, what):
        harness.wait_equal(self.state, want, self.s.timeout(10), what)
        # The list's own window is on the screen exactly while it is open.
        harness.wait_equal(lambda: bool(self.popups()), want["open"], self.s.timeout(10),
                           "a popup window on the screen after " + what)

    def completed(self, is_open=True):
        """What the box shows after the typed text completes (or, with no
        entry beginning with it, stays as typed)."""
        entry = self.first_match(self.typed)
        if entry is None:
            return {"text": self.typed, "selection": None, "open": is_open, "highlighted": []}
        tail = (len(self.typed), len(entry)) if len(entry) > len(self.typed) else None
        return {"text": entry, "selection": tail, "open": is_open,
                "highlighted": [entry] if is_open else []}

    def erased(self, text, is_open=True):
        """What the box shows after Backspace or Delete left `text`: as it is,
        not completed; the open list still highlights the first match."""
        self.typed = text
        entry = self.first_match(text)
        return {"text": text, "selection": None, "open": is_open,
                "highlighted": [entry] if is_open and entry else []}

    def type(self, chars):
        """Types one character at a time; each one replaces the selected tail
        and completes again."""
        for ch in chars:
            self.s.type(ch, delay=0)
            self.typed += ch
            self.wait(self.completed(), "typing %r (typed %r)" % (ch, self.typed))

    def key(self, key):
        self.s.key(key, delay=0)


def wait_lookup(s, w, want, what):
    harness.wait_equal(w.shown, want, s.timeout(10), "the lookup after " + what)
    assert not w.acc.top_levels(), "a message is shown after %s" % what


def settle(s):
    """A moment for anything the program might still do on its own."""
    time.sleep(s.timeout(0.3))


def test(program, data):
    with open(os.path.join(data, "sample.order.txt"), encoding="utf-8") as f:
        names = [line.rstrip("\n") for line in f if line.strip()]
    shots = harness.artifacts_dir()
    with harness.Session(program, wm=True) as s:
        s.start(s.install(harness.SAMPLE))
        xid = s.wait_window("^Orvendal$", timeout=s.timeout(30))
        assert xid, "no window titled Orvendal"
        w = Window(s, harness.Accessible(s), xid)
        box = NameBox(s, w, names)
        harness.wait_until(w.name_box_focused, s.timeout(10), "the focus in the name box")
        box.wait({"text": "", "selection": None, "open": False, "highlighted": []},
                 "the start")

        # q in the empty box: the first Q entry in list order, its own
        # capital, the tail after the Q selected, the list open on it.
        assert box.first_match("q") == "Quercus \u00d7 hispanica Lam.", box.first_match("q")
        box.type("q")
        harness.log("screenshot:", s.screenshot(os.path.join(shots, "completion-open.png")))

        # Typing on while the list is open narrows the completion.
        box.type("uercus ru")
        assert box.state()["text"] == "Quercus rugosa N\u00e9e", box.state()

        # Backspace takes the selected tail away and completes nothing; the
        # next character completes again.
        box.key("BackSpace")
        box.wait(box.erased("Quercus ru"), "Backspace over the selected tail")
        box.type("g")
        # Delete the same, and Backspace with nothing selected.
        box.key("Delete")
        box.wait(box.erased("Quercus rug"), "Delete over the selected tail")
        box.key("BackSpace")
        box.wait(box.erased("Quercus ru"), "Backspace at the end of the text")

        # A text that begins no entry stays as typed.
        box.type("b")
        assert box.state()["text"] == "Quercus rub", box.state()
        box.key("BackSpace")
        box.wait(box.erased("Quercus ru"), "Backspace after a text without match")
        box.type("g")

        # Enter closes the list and looks nothing up.
        box.key("Return")
        box.wait(box.completed(is_open=False), "Enter")
        settle(s)
        nothing = dict(NO_LOOKUP, Nombre="Quercus rugosa N\u00e9e")
        wait_lookup(s, w, nothing, "Enter")

        # A character opens the list again; Down and Up in the open list move
        # from the highlighted entry and look the name up, the list staying open.
        box.type("o")
        box.key("Down")
        whole = QUERCUS_SESSILIFLORA["Nombre"]
        box.wait({"text": whole, "selection": (0, len(whole)), "open": True,
                  "highlighted": [whole]}, "Down in the open list")
        wait_lookup(s, w, QUERCUS_SESSILIFLORA, "Down in the open list")
        harness.log("screenshot:", s.screenshot(os.path.join(shots, "completion-down.png")))
        box.key("Up")
        whole = QUERCUS_RUGOSA["Nombre"]
        box.wait({"text": whole, "selection": (0, len(whole)), "open": True,
                  "highlighted": [whole]}, "Up in the open list")
        wait_lookup(s, w, QUERCUS_RUGOSA, "Up in the open list")

        # Escape closes the list; the text and the lookup stay.
        box.key("Escape")
        box.wait({"text": whole, "selection": (0, len(whole)), "open": False,
                  "highlighted": []}, "Escape")
        settle(s)
        wait_lookup(s, w, QUERCUS_RUGOSA, "Escape")

        # Down and Up with the list closed: the same moves, the list stays shut.
        box.key("Down")
        wait_lookup(s, w, QUERCUS_SESSILIFLORA, "Down in the closed list")
        whole = QUERCUS_SESSILIFLORA["Nombre"]
        box.wait({"text": whole, "selection": (0, len(whole)), "open": False,
                  "highlighted": []}, "Down in the closed list")
        box.key("Up")
        wait_lookup(s, w, QUERCUS_RUGOSA, "Up in the closed list")

        # Typing over the whole selected name starts afresh; a click on an
        # entry of the open list (not the highlighted one) selects it.
        box.typed = ""
        box.type("pinus p")
        assert box.state()["text"] == "Pinus pinaster Aiton", box.state()
        item = next(c for c in w.acc.find_children(w.drop)
                    if c.getRoleName() == "list item" and c.name == PINUS_PINEA["Nombre"])
        lx, ly, lw, lh = w.acc.extents(w.drop)
        ix, iy, iw, ih = w.acc.extents(item)
        assert ly <= iy and iy + ih <= ly + lh, "Pinus pinea L. not in view: %r in %r" % (
            (ix, iy, iw, ih), (lx, ly, lw, lh))
        s.click(ix + min(iw // 3, 150), iy + ih // 2, delay=0)
        wait_lookup(s, w, PINUS_PINEA, "a click on Pinus pinea L.")
        box.wait({"text": PINUS_PINEA["Nombre"], "selection": (0, len(PINUS_PINEA["Nombre"])),
                  "open": False, "highlighted": []}, "the click on Pinus pinea L.")

        code = s.close_window(xid)
        assert code == 0, "exit status %r after closing" % code


if __name__ == "__main__":
    harness.main(test)
