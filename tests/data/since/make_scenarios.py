#!/usr/bin/python3
"""Makes the edit scenarios of the --since tests: one small model saved by
LibreOffice Calc (base.xlsx, with cached values), then the same edits made
once by LibreOffice (lo_*.xlsx, which moves references as the spreadsheet
application does) and once by openpyxl (opx_*.xlsx, which neither moves
references nor calculates).

    /usr/bin/python3 make_scenarios.py   # needs python3-openpyxl, python3-uno, libreoffice-calc
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))


def base_model(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Item", "Q1", "Q2", "Total"])
    for i, (item, q1, q2) in enumerate([("Rent", 1200, 1250), ("Salaries", 5000, 5200), ("Software", 300, 350),
                                        ("Travel", 400, 450), ("Training", 150, 175)], start=2):
        ws.append([item, q1, q2, f"=B{i}+C{i}"])
    ws.append(["Total", "=SUM(B2:B6)", "=SUM(C2:C6)", "=SUM(D2:D6)"])
    summary = wb.create_sheet("Summary")
    summary.append(["Grand total", "=Data!D7"])
    summary.append(["Q1 share", "=Data!B7/Data!D7"])
    wb.save(path)


# Each edit: (name, LibreOffice edit on the UNO document, openpyxl edit on the workbook).
def lo_fill_row(sheet, row):
    sheet.getCellByPosition(0, row - 1).setString("Insurance")
    sheet.getCellByPosition(1, row - 1).setValue(80)
    sheet.getCellByPosition(2, row - 1).setValue(90)
    sheet.getCellByPosition(3, row - 1).setFormula(f"=B{row}+C{row}")


def opx_fill_row(ws, row):
    ws.cell(row, 1, "Insurance")
    ws.cell(row, 2, 80)
    ws.cell(row, 3, 90)
    ws.cell(row, 4, f"=B{row}+C{row}")


def lo_insert_rows(doc, at):
    sheet = doc.Sheets.getByName("Data")
    sheet.Rows.insertByIndex(at - 1, 1)
    lo_fill_row(sheet, at)


def opx_insert_rows(wb, at):
    wb["Data"].insert_rows(at)
    opx_fill_row(wb["Data"], at)


SCENARIOS = [
    ("insert_row_start", lambda d: lo_insert_rows(d, 2), lambda w: opx_insert_rows(w, 2)),
    ("insert_row_middle", lambda d: lo_insert_rows(d, 4), lambda w: opx_insert_rows(w, 4)),
    ("insert_row_end", lambda d: lo_insert_rows(d, 7), lambda w: opx_insert_rows(w, 7)),
    ("delete_row_start", lambda d: d.Sheets.getByName("Data").Rows.removeByIndex(1, 1),
     lambda w: w["Data"].delete_rows(2)),
    ("delete_row_middle", lambda d: d.Sheets.getByName("Data").Rows.removeByIndex(3, 1),
     lambda w: w["Data"].delete_rows(4)),
    ("delete_row_end", lambda d: d.Sheets.getByName("Data").Rows.removeByIndex(5, 1),
     lambda w: w["Data"].delete_rows(6)),
    # The block's columns are B (Q1) and C (Q2), totalled in D.
    ("insert_column_start", lambda d: d.Sheets.getByName("Data").Columns.insertByIndex(1, 1),
     lambda w: w["Data"].insert_cols(2)),
    ("insert_column_middle", lambda d: d.Sheets.getByName("Data").Columns.insertByIndex(2, 1),
     lambda w: w["Data"].insert_cols(3)),
    ("insert_column_end", lambda d: d.Sheets.getByName("Data").Columns.insertByIndex(3, 1),
     lambda w: w["Data"].insert_cols(4)),
    ("delete_column_start", lambda d: d.Sheets.getByName("Data").Columns.removeByIndex(1, 1),
     lambda w: w["Data"].delete_cols(2)),
    ("delete_column_end", lambda d: d.Sheets.getByName("Data").Columns.removeByIndex(2, 1),
     lambda w: w["Data"].delete_cols(3)),
    ("value_edited", lambda d: d.Sheets.getByName("Data").getCellByPosition(1, 2).setValue(999),
     lambda w: w["Data"].cell(3, 2, 999)),
    ("constant_over_formula", lambda d: d.Sheets.getByName("Data").getCellByPosition(3, 3).setValue(650),
     lambda w: w["Data"].cell(4, 4, 650)),
    ("formula_one_row_off", lambda d: d.Sheets.getByName("Data").getCellByPosition(3, 4).setFormula("=B6+C6"),
     lambda w: w["Data"].cell(5, 4, "=B6+C6")),
    ("sheet_renamed", lambda d: d.Sheets.getByName("Data").setName("Costs"),
     lambda w: setattr(w["Data"], "title", "Costs")),
]


def run_libreoffice(base, out_dir):
    import uno
    from com.sun.star.beans import PropertyValue

    profile = tempfile.mkdtemp()
    office = subprocess.Popen(["soffice", "--headless", "--norestore", f"-env:UserInstallation=file://{profile}",
                               "--accept=socket,host=localhost,port=2099;urp;"])
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(60):
            try:
                ctx = resolver.resolve("uno:socket,host=localhost,port=2099;urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

        def prop(name, value):
            p = PropertyValue()
            p.Name, p.Value = name, value
            return p

        for name, lo_edit, _ in SCENARIOS:
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(base), "_blank", 0, (prop("Hidden", True),))
            lo_edit(doc)
            doc.calculateAll()
            doc.storeToURL(uno.systemPathToFileUrl(os.path.join(out_dir, f"lo_{name}.xlsx")),
                           (prop("FilterName", "Calc MS Excel 2007 XML"),))
            doc.close(True)
    finally:
        office.terminate()
        office.wait()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    work = tempfile.mkdtemp()
    model = os.path.join(work, "base.xlsx")
    base_model(model)
    # LibreOffice calculates the model and writes the cached values.
    subprocess.run(["soffice", "--headless", "--convert-to", "xlsx", "--outdir", os.path.join(work, "calc"), model],
                   check=True, capture_output=True)
    base = os.path.join(HERE, "base.xlsx")
    shutil.copy(os.path.join(work, "calc", "base.xlsx"), base)
    for name, _, opx_edit in SCENARIOS:
        wb = openpyxl.load_workbook(base)
        opx_edit(wb)
        wb.save(os.path.join(HERE, f"opx_{name}.xlsx"))
    run_libreoffice(base, HERE)
    shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
