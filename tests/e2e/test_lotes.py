"""The batch window for real, in Xvfb, read through the accessibility bus:
a workbook given as the argument (its names on its second sheet, below a
title row) is checked; the table's cells are read and agree with what
orvendal-verificar answers for the same workbook; the filter by tipo is chosen
from the keyboard and leaves only that tipo's rows; Return on a row shows
its related names; the export, through its dialog from the keyboard,
writes an .xlsx that openpyxl reads back with the input's columns and the
results."""

import json
import os
import shutil
import subprocess
import sys
import time

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
WORKBOOKS = os.path.join(HERE, "..", "workbooks", "workbooks.py")
NAMES = ["Quercus robur L.", "Quercus robus", "Abies alba", "nada", "Quercus x hispanica",
         "Quercus sp.", 12345]
TITLE = "Verificar una lista de nombres"


def make_workbook(path):
    rows = [["Inventario de campo 2024"], [], ["N\u00ba", "Nombre cient\u00edfico", "Nota"]]
    rows += [[i + 1, n, "n%d" % i] for i, n in enumerate(NAMES)]
    desc = {"sheets": [{"name": "Notas", "rows": [["sin nombres"]]},
                       {"name": "Lista", "rows": rows, "merges": ["A1:C1"]}]}
    subprocess.run(["/usr/bin/python3", WORKBOOKS, "xlsx", path, json.dumps(desc)], check=True)


def checker_rows(verificar, base, book):
    """The checker's result rows for the same workbook."""
    out = subprocess.run([verificar, "--base", base, "-q", book], capture_output=True,
                         check=True).stdout.decode()
    lines = out.rstrip("\n").split("\n")
    head = lines[0].split("\t")
    return [dict(zip(head, l.split("\t"))) for l in lines[1:]]


def table_cells(acc, table):
    t = table.queryTable()
    heads = [t.getColumnDescription(c) or t.getColumnHeader(c).name for c in range(t.nColumns)]
    rows = []
    for r in range(t.nRows):
        rows.append({heads[c]: t.getAccessibleAt(r, c).name for c in range(t.nColumns)})
    return rows


def test(program, data, verificar):
    with harness.Session(program, wm=True) as s:
        folder = os.path.join(s.tmp, "app")
        os.makedirs(folder)
        shutil.copy2(program, os.path.join(folder, "orvendal-lotes"))
        base = os.path.join(folder, "Tavrolin.mdb")
        shutil.copyfile(harness.SAMPLE, base)
        book = os.path.join(s.tmp, "lista.xlsx")
        make_workbook(book)
        env = dict(s.env)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        s.app = subprocess.Popen([os.path.join(folder, "orvendal-lotes"), book], env=env,
                                 cwd=s.tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        win = s.wait_window("lista.xlsx", timeout=s.timeout(30))
        assert win, "no window for the workbook"
        acc = harness.Accessible(s, timeout=s.timeout(20))
        table = harness.wait_until(lambda: (acc.find(name="Resultados", role="table") or [None])[0],
                                   s.timeout(20), "the results table")
        harness.wait_equal(lambda: table.queryTable().nRows, len(NAMES), s.timeout(30),
                           "every name's row in the table")
        rows = table_cells(acc, table)
        expected = checker_rows(verificar, base, book)
        assert len(rows) == len(expected) == len(NAMES)
        for row, want, name in zip(rows, expected, NAMES):
            assert row["Nombre"] == str(name), (row, name)
            assert row["Tipo"] == want["tipo"], (row, want)
            assert row["Nombre encontrado"] == want["nombre_encontrado"], (row, want)
            assert row["Estatus"] == want["estatus"], (row, want)
            assert row["Familia"] == want["familia"], (row, want)
            assert row["Motivo"] == want["motivo"], (row, want)
        assert rows[0]["Tipo"] == "exacto" and rows[1]["Tipo"] == "aproximado", rows
        harness.log("table:", [(r["Nombre"], r["Tipo"]) for r in rows])
        # A combo box's name is its current text; its description says what it is.
        boxes = {n.description: n for n in acc.find(role="combo box")}
        assert boxes["Hoja"].name == "Lista", boxes["Hoja"].name
        assert boxes["Columna de los nombres"].name == "Nombre cient\u00edfico (columna 2)"
        counts = next(n.name for n in acc.find(role="label") if n.description == "Recuento por tipo")
        harness.log("counts:", repr(counts))
        assert "exacto: 2" in counts, counts

        # The filter, from the keyboard: alt+T, then Down to "aproximado".
        s.xdotool("windowactivate", "--sync", win, check=False)
        combo = boxes["Filtrar por tipo"]
        for _ in range(8):
            if combo.name.startswith("aproximado"):
                break
            s.key("alt+t", "Down", delay=0.4)
        assert combo.name.startswith("aproximado"), combo.name
        harness.wait_equal(lambda: table.queryTable().nRows, 1, s.timeout(10),
                           "the aproximado rows only")
        assert table_cells(acc, table)[0]["Nombre"] == "Quercus robus"

        # Return on the row shows its related names.
        s.xdotool("windowactivate", "--sync", win, check=False)
        acc_table_focus = False
        for _ in range(6):
            s.key("Tab", delay=0.3)
            if acc.is_focused(table):
                acc_table_focus = True
                break
        assert acc_table_focus, "the table never took the focus from the keyboard"
        s.key("Home", "Return", delay=0.6)
        related = harness.wait_until(lambda: acc.find(name="Nombres relacionados", role="list"),
                                     s.timeout(10), "the related names")
        items = acc.list_items("Nombres relacionados")
        assert any("Quercus robur" in i for i in items), items
        s.key("Escape", delay=0.5)

        # Export, through the dialog.
        out = os.path.join(s.tmp, "resultados.xlsx")
        s.xdotool("windowactivate", "--sync", win, check=False)
        s.key("ctrl+e", delay=1.0)
        dialog = harness.wait_until(lambda: acc.top_levels(("dialog", "file chooser")),
                                    s.timeout(10), "the export dialog")
        s.key("ctrl+a", delay=0.2)
        s.type(out, delay=0.02)
        s.key("Return", delay=1.0)
        harness.wait_until(lambda: os.path.exists(out), s.timeout(10), "the exported workbook")
        time.sleep(0.5)
        back = json.loads(subprocess.run(["/usr/bin/python3", WORKBOOKS, "read", out],
                                         capture_output=True, check=True).stdout)
        assert back["rows"][0][:4] == ["N\u00ba", "Nombre cient\u00edfico", "Nota", "tipo"], \
            back["rows"][0]
        assert len(back["rows"]) == len(NAMES) + 1, back["rows"]
        assert [r[3] for r in back["rows"][1:]] == [w["tipo"] for w in expected], back["rows"]
        code = s.close_window(win, title="lista.xlsx")
        assert code == 0, "exit status %r" % code


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--verificar", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args()
    try:
        test(a.program, a.data, a.verificar)
    except AssertionError as e:
        harness.log("FAILED:", e)
        raise SystemExit(1)
    harness.log("passed")
