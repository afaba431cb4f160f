"""What a screen reader is told: the window is a frame whose hidden caption
is no child while hidden, and after each lookup the name box, which keeps
the focus, gets the result as its new accessible description ("Nombre
correcto, Pinaceae, 1 sinónimo"), announced on the accessibility bus as a
change of that description (what a screen reader reads out for the object
with the focus). The events are read from the bus itself."""

import time

import harness

# The first entries of the sample list, as Down picks them one after the
# other from the empty name box, and what each lookup announces.
LOOKUPS = [
    ("\u00d7Cupressocyparis leylandii (A.B.Jacks. & Dallim.) Dallim.",
     "Nombre correcto, Cupressaceae, sin sin\u00f3nimos"),
    ("Abies \u00d7 insignis Carri\u00e8re ex Bailly", "Sin estatus, Pinaceae"),
    ("Abies alba Mill.", "Nombre correcto, Pinaceae, 1 sin\u00f3nimo"),
    ("Abies menziesii Mirb.",
     "Sin\u00f3nimo, Pinaceae, nombre correcto: Pseudotsuga menziesii (Mirb.) Franco"),
]


class Listener:
    """Collects the accessible-description changes the program sends."""

    def __init__(self, acc):
        from gi.repository import GLib
        self.pyatspi = acc.pyatspi
        self.context = GLib.MainContext.default()
        self.events = []
        self.pyatspi.Registry.registerEventListener(
            self.on_event, "object:property-change:accessible-description")

    def on_event(self, event):
        try:
            self.events.append((event.source.getRoleName(), event.source.name,
                                event.source.description))
        except Exception as e:  # the source may be gone
            self.events.append(("?", "?", repr(e)))

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            while self.context.pending():
                self.context.iteration(False)
            time.sleep(0.02)

    def wait_for(self, text, timeout):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if any(e[2] == text for e in self.events):
                return True
        return False


def test(program, data):
    with harness.Session(program, wm=True) as s:
        s.start(s.install(harness.SAMPLE))
        xid = s.wait_window("^Orvendal$", timeout=s.timeout(30))
        assert xid, "no window titled Orvendal"
        acc = harness.Accessible(s, timeout=s.timeout(20))
        combo = harness.wait_until(lambda: acc.find(name="Nombre", role="combo box"),
                                   s.timeout(20), "the name box")[0]
        frames = [c for c in (acc.app.getChildAtIndex(i) for i in range(acc.app.childCount))
                  if c is not None and c.name == "Orvendal"]
        assert [f.getRoleName() for f in frames] == ["frame"], \
            [f.getRoleName() for f in frames]
        # The caption above the related names is hidden at start: no child.
        assert not acc.find(name="xxxx"), "the hidden caption is exposed"
        text = next(c for c in acc.find_children(combo) if c.getRoleName() in ("text", "entry"))

        def focused():
            return acc.is_focused(text) or acc.is_focused(combo)

        harness.wait_until(focused, s.timeout(10), "the focus in the name box")
        listener = Listener(acc)
        for name, announcement in LOOKUPS:
            listener.events.clear()
            s.key("Down", delay=0)
            if announcement.startswith("Sin estatus"):
                # A name without status: OK closes the message first.
                box = harness.wait_until(acc.top_levels, s.timeout(10), "the message")[0]
                ok = next(c for c in acc.find_children(box) if c.getRoleName() == "push button")
                harness.wait_until(lambda: acc.is_focused(ok), s.timeout(10), "the focus on OK")
                s.key("Return", delay=0)
                harness.wait_until(lambda: not acc.top_levels(), s.timeout(10),
                                   "the message to close")
            assert listener.wait_for(announcement, s.timeout(10)), \
                "after %s: no announcement %r; got %r" % (name, announcement, listener.events)
            sources = {role for role, _, d in listener.events if d == announcement}
            assert sources == {"combo box"}, sources
            assert acc.text_of(text) == name, acc.text_of(text)
            assert focused(), "the focus left the name box after %s" % name
            assert combo.description == announcement, combo.description
        # The related names' caption is shown now, and a child.
        assert acc.find(name="Nombre correcto", role="label"), "the shown caption is missing"
        assert s.close_window(xid) == 0


if __name__ == "__main__":
    harness.main(test)
