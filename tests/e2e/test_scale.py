"""The window at twice the scale (QT_SCALE_FACTOR=2) on a 1600x1000 screen,
which has room for less than the design's size: the window is no larger
than the screen, and the Familia and Estatus boxes keep the width they have at the
design size (3255 twips, 217 logical pixels) while the name box and the
list of related names, which are wide, give way."""

import os

import harness

SCALE = 2
BOX = 3255 / 15  # logical pixels


def test(program, data):
    with harness.Session(program, wm=True, size="1600x1000x24") as s:
        s.start(s.install(harness.SAMPLE), env={"QT_SCALE_FACTOR": str(SCALE)})
        xid = s.wait_window("^Orvendal$", timeout=s.timeout(30))
        assert xid, "no window titled Orvendal"
        acc = harness.Accessible(s, timeout=s.timeout(20))
        harness.wait_until(lambda: acc.find(name="Nombre", role="combo box"), s.timeout(20),
                           "the name box on the accessibility bus")
        frame = acc.one("Orvendal", "frame")
        screen_w, screen_h = s.screen_size()

        def layout():
            client = s.client_geometry(xid)
            fx, fy, fw, fh = acc.extents(frame)
            return client, (fx, fy, fw, fh)

        # The window manager has placed and framed the window.
        harness.wait_until(lambda: s.is_framed(xid), s.timeout(10), "the window framed")
        client, (fx, fy, fw, fh) = layout()
        harness.log("client", client, "accessible frame", (fx, fy, fw, fh))
        assert client["width"] <= screen_w and client["height"] <= screen_h, client
        assert client["width"] < 963 * SCALE, "the window is not below its design width"
        # The accessibility bus gives device or logical pixels.
        ratio = client["width"] / fw
        assert abs(ratio - 1) < 0.02 or abs(ratio - SCALE) < 0.02 * SCALE, ratio
        device = ratio  # device pixels per pixel of the bus

        def logical(node):
            x, y, w, h = acc.extents(node)
            return x * device / SCALE, w * device / SCALE

        fam_x, fam_w = logical(acc.one("Familia", "text"))
        est_x, est_w = logical(acc.one("Estatus", "text"))
        combo_x, combo_w = logical(acc.one("Nombre", "combo box"))
        win_x, win_w = logical(frame)
        harness.log("logical widths: Familia %.1f, Estatus %.1f, name box %.1f, window %.1f"
                    % (fam_w, est_w, combo_w, win_w))
        s.screenshot(os.path.join(harness.artifacts_dir(), "scale-2-small-screen.png"))
        for name, w in (("Familia", fam_w), ("Estatus", est_w)):
            assert w >= BOX - 1, "%s is %.1f logical px wide, below %.0f" % (name, w, BOX)
        for name, x, w in (("Familia", fam_x, fam_w), ("Estatus", est_x, est_w)):
            assert x + w <= win_x + win_w, "%s goes past the window" % name
        # The name box gives way: the window less its margin of 1470 twips.
        assert abs(combo_w - (win_w - 1470 / 15)) <= 2, (combo_w, win_w)
        assert s.close_window(xid) == 0


if __name__ == "__main__":
    harness.main(test)
