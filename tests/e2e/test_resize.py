"""Resizing the real window under a window manager (openbox). The window
tells the window manager its smallest size, the design client size of
14445 x 7380 twips (963 x 492 pixels), and cannot be made smaller, by a drag
of its corner or a size request; every larger size stays as it was made,
even a few pixels above the minimum. The controls follow the client size:
the title and credits span it, the name box and the list keep a right
margin of 1470 twips, the two text boxes one of 11190 twips, the list takes
the extra height and the credits stay 1140 twips above the bottom. Maximising
widens and lengthens as much; minimising and restoring changes nothing.
With the window manager gone, the program holds the minimum by itself."""

import os
import time

import harness

TWIPS_PER_PIXEL = 15
MIN_CLIENT = (963, 492)  # 14445 x 7380 twips


def px(twips):
    return int(twips / TWIPS_PER_PIXEL + 0.5)


def expected_layout(width, height):
    """Left, top, width and height in pixels of each control, relative to
    the client area, for a client area of width x height pixels."""
    w, h = width * TWIPS_PER_PIXEL, height * TWIPS_PER_PIXEL
    twips = {
        "lblTitulo": (0, 240, w, 2175),
        "lblNombre": (120, 3120, 975, 255),
        "IdNombre": (1200, 3120, w - 1470, 360),
        "lblFamilia": (120, 3645, 975, 255),
        "Familia": (1200, 3600, w - 11190, 360),
        "lblEstatus": (120, 4125, 975, 255),
        "Estatus": (1200, 4080, w - 11190, 360),
        "lstSinonimosValidos": (1200, 4920, w - 1470, h - 6360),
        "lblCreditos": (0, h - 1140, w, 1095),
    }
    return {k: tuple(px(v) for v in box) for k, box in twips.items()}


class Window:
    def __init__(self, session, acc, xid):
        self.s = session
        self.acc = acc
        self.xid = xid
        self.frame = acc.one("Orvendal", "frame")
        labels = acc.find(role="label")
        lists = [n for n in acc.find(role="list") if n.parent.getRoleName() != "combo box"]
        assert len(lists) == 1, [n.name for n in lists]
        self.controls = {
            "lblTitulo": next(n for n in labels if n.name.startswith("Orvendal")),
            "lblNombre": acc.one("Nombre", "label"),
            "IdNombre": acc.one("Nombre", "combo box"),
            "lblFamilia": acc.one("Familia", "label"),
            "Familia": acc.one("Familia", "text"),
            "lblEstatus": acc.one("Estatus", "label"),
            "Estatus": acc.one("Estatus", "text"),
            "lstSinonimosValidos": lists[0],
            "lblCreditos": next(n for n in labels if n.name.startswith("Dise\u00f1o")),
        }

    def client(self):
        g = self.s.client_geometry(self.xid)
        return g["x"], g["y"], g["width"], g["height"]

    def layout(self):
        fx, fy, _, _ = self.acc.extents(self.frame)
        out = {}
        for name, node in self.controls.items():
            x, y, w, h = self.acc.extents(node)
            out[name] = (x - fx, y - fy, w, h)
        return out

    def shown(self):
        """The client size (X), the window's own idea of its place and
        size (accessibility) and the controls' layout."""
        x, y, w, h = self.client()
        return {"client": (w, h), "window": self.acc.extents(self.frame) == (x, y, w, h),
                "layout": self.layout()}

    def wait_size(self, size, what, hold=False):
        """Waits until the client area is `size` with the controls laid out
        for it; with `hold`, also that it stays so a while later."""
        want = {"client": size, "window": True, "layout": expected_layout(*size)}
        harness.wait_equal(self.shown, want, self.s.timeout(10), what)
        if hold:
            time.sleep(self.s.timeout(0.25))
            harness.wait_equal(self.shown, want, 0, what + " (a moment later)")

    def state(self):
        return self.s.net_wm_state(self.xid)

    def title_bar(self):
        x, y, w, _ = self.client()
        top = self.s.frame_extents(self.xid)[2]
        assert top > 0, "no title bar"
        return x + w // 2, y - top // 2

    def corner(self):
        """A point on the frame's bottom-right corner grip."""
        x, y, w, h = self.client()
        _, right, _, bottom = self.s.frame_extents(self.xid)
        return x + w + right - 1, y + h + bottom - 1


def test(program, data):
    with harness.Session(program, wm=True) as s:
        s.start(s.install(harness.SAMPLE))
        xid = s.wait_window("^Orvendal$", timeout=s.timeout(30))
        assert xid, "no window titled Orvendal"
        acc = harness.Accessible(s)
        win = Window(s, acc, xid)
        win.wait_size(MIN_CLIENT, "the window at its design size")
        hints = s.size_hints(xid)
        assert hints.get("program specified minimum size") == MIN_CLIENT, hints

        # Larger, by a real drag of the corner, then by a size request.
        cx, cy = win.corner()
        s.drag(cx, cy, cx + 150, cy + 100, delay=0)
        win.wait_size((MIN_CLIENT[0] + 150, MIN_CLIENT[1] + 100), "dragged 150 x 100 larger")
        s.xdotool("windowsize", xid, 1100, 700)
        win.wait_size((1100, 700), "sized to 1100 x 700")

        # Smaller than the minimum, each way: held at the minimum.
        s.xdotool("windowsize", xid, 600, 300)
        win.wait_size(MIN_CLIENT, "asked for 600 x 300", hold=True)
        s.xdotool("windowsize", xid, 1100, 700)
        win.wait_size((1100, 700), "sized to 1100 x 700 again")
        cx, cy = win.corner()
        s.drag(cx, cy, cx - 400, cy - 350, delay=0)
        win.wait_size(MIN_CLIENT, "dragged 400 x 350 smaller", hold=True)
        s.xdotool("windowsize", xid, 700, 600)
        win.wait_size((MIN_CLIENT[0], 600), "asked for 700 x 600")

        # Maximised from 1000 x 600 with a double click on the title bar.
        s.xdotool("windowsize", xid, 1000, 600)
        win.wait_size((1000, 600), "sized to 1000 x 600")
        s.double_click(*win.title_bar(), delay=0)
        harness.wait_until(lambda: {"MAXIMIZED_HORZ", "MAXIMIZED_VERT"} <= win.state(),
                           s.timeout(10), "the window maximised")
        sw, sh = s.screen_size()

        def screen_less_frame():
            left, right, top, bottom = s.frame_extents(xid)
            size = (sw - left - right, sh - top - bottom)
            return size if win.client()[2:] == size else None

        maximised = harness.wait_until(screen_less_frame, s.timeout(10),
                                       "the client area to fill the screen")
        assert maximised[0] > 1000 and maximised[1] > 600, maximised
        win.wait_size(maximised, "maximised")
        harness.log("screenshot:",
                    s.screenshot(os.path.join(harness.artifacts_dir(), "resize-maximised.png")))

        # Minimised and restored: as it was.
        s.xdotool("windowminimize", "--sync", xid)
        harness.wait_until(lambda: "HIDDEN" in win.state(), s.timeout(10), "the window minimised")
        s.xdotool("windowactivate", "--sync", xid)
        harness.wait_until(lambda: "HIDDEN" not in win.state(), s.timeout(10),
                           "the window restored")
        assert {"MAXIMIZED_HORZ", "MAXIMIZED_VERT"} <= win.state(), win.state()
        win.wait_size(maximised, "maximised, minimised and restored", hold=True)

        # Back from maximised: the size before it; minimise and restore there.
        s.double_click(*win.title_bar(), delay=0)
        harness.wait_until(lambda: not win.state() & {"MAXIMIZED_HORZ", "MAXIMIZED_VERT"},
                           s.timeout(10), "the window no longer maximised")
        win.wait_size((1000, 600), "restored from maximised")
        s.xdotool("windowminimize", "--sync", xid)
        harness.wait_until(lambda: "HIDDEN" in win.state(), s.timeout(10), "the window minimised")
        s.xdotool("windowactivate", "--sync", xid)
        harness.wait_until(lambda: "HIDDEN" not in win.state(), s.timeout(10),
                           "the window restored")
        win.wait_size((1000, 600), "1000 x 600, minimised and restored", hold=True)

        # Just above the minimum stays: no spring back.
        for size in [(966, 495), (964, 492), (963, 493)]:
            s.xdotool("windowsize", xid, *size)
            win.wait_size(size, "sized to %d x %d" % size, hold=True)

        # Without a window manager to hold it, the program keeps its minimum.
        s.stop_wm()
        harness.wait_until(lambda: not s.is_framed(xid), s.timeout(10), "the frame gone")
        for size, held in [((600, 300), MIN_CLIENT), ((1100, 700), (1100, 700)),
                           ((963, 300), MIN_CLIENT), ((966, 495), (966, 495)),
                           ((500, 650), (963, 650))]:
            s.xdotool("windowsize", xid, *size)
            win.wait_size(held, "without a window manager, asked for %d x %d" % size, hold=True)

        # Closed through the window manager, as a user does.
        s.start_wm()
        harness.wait_until(lambda: s.is_framed(xid), s.timeout(10), "the window framed again")
        code = s.close_window(xid)
        assert code == 0, "exit status %r after closing" % code


if __name__ == "__main__":
    harness.main(test)
