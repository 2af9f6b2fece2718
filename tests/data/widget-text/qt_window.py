#!/usr/bin/python3
"""A Qt dialog of common widgets for the widget text corpus (run by regenerate.py): writes the boxes
of its crops and their texts to argv[1] as JSON once shown, then stays until killed."""
import json
import os
import sys

from PyQt6.QtCore import QPoint, QRect, QTimer
from PyQt6.QtGui import QColor, QFont, QPalette
from PyQt6.QtWidgets import (QApplication, QCheckBox, QDialogButtonBox, QGridLayout, QLabel,
                             QLineEdit, QRadioButton, QStyleFactory, QTableWidget,
                             QTableWidgetItem, QVBoxLayout, QWidget, QAbstractItemView)

TEXTS = ["Build failed: 3 errors in main.cpp line 42", "Search results for invoice 4217",
         "Connection refused on port 8080", "Open recent project settings",
         "Last sync at 14:32 yesterday", "Select all messages from Marta"]
ROWS = [["report.pdf", "1.2 MB"], ["notes.txt", "4 KB"], ["photo_0042.jpg", "3.8 MB"],
        ["backup.tar.gz", "512 MB"]]
out, variant = sys.argv[1], json.loads(sys.argv[2])
index = (variant["px"] + len(variant["family"]) + len(variant["theme"])) % len(TEXTS)
text = TEXTS[index]
title = ["Find files", "Search", "Open project", "Settings", "Sync"][index % 5]

app = QApplication(sys.argv[:1])
app.setStyle(QStyleFactory.create("Fusion"))
app.setCursorFlashTime(0)
if variant["theme"] == "dark":
    p = QPalette()
    for role, colour in [(QPalette.ColorRole.Window, "#353535"), (QPalette.ColorRole.WindowText, "#e0e0e0"),
                         (QPalette.ColorRole.Base, "#232323"), (QPalette.ColorRole.AlternateBase, "#2d2d2d"),
                         (QPalette.ColorRole.Text, "#e0e0e0"), (QPalette.ColorRole.Button, "#454545"),
                         (QPalette.ColorRole.ButtonText, "#e0e0e0"), (QPalette.ColorRole.Highlight, "#2a82da"),
                         (QPalette.ColorRole.HighlightedText, "#ffffff")]:
        p.setColor(role, QColor(colour))
    app.setPalette(p)
font = QFont(variant["family"])
font.setPixelSize(variant["px"])
app.setFont(font)

w = QWidget()
w.setWindowTitle(title)
w.setMinimumWidth(360)
layout = QVBoxLayout(w)
message = QLabel("Enter the name to search for:")
edit = QLineEdit(text)
edit.setMinimumWidth(edit.fontMetrics().horizontalAdvance(text) + 40)
check = QCheckBox("Match whole words")
check.setChecked(True)
radio1 = QRadioButton("Search in titles")
radio2 = QRadioButton("Search everywhere")
radio1.setChecked(True)
table = QTableWidget(len(ROWS), 2)
table.setHorizontalHeaderLabels(["Name", "Size"])
table.verticalHeader().setVisible(False)
table.setSelectionMode(QAbstractItemView.SelectionMode.NoSelection)
table.setFocusPolicy(table.focusPolicy().NoFocus)
for r, row in enumerate(ROWS):
    for c, cell in enumerate(row):
        table.setItem(r, c, QTableWidgetItem(cell))
table.resizeColumnsToContents()
table.setColumnWidth(0, table.columnWidth(0) + 30)
table.setColumnWidth(1, table.columnWidth(1) + 30)
table.setFixedHeight(table.horizontalHeader().height() + sum(table.rowHeight(r) for r in range(len(ROWS))) + 4)
table.setFixedWidth(table.columnWidth(0) + table.columnWidth(1) + 4)
buttons = QDialogButtonBox(QDialogButtonBox.StandardButton.Ok | QDialogButtonBox.StandardButton.Cancel)
for widget in (message, edit, check, radio1, radio2, table, buttons):
    layout.addWidget(widget)
w.move(60, 60)
w.show()
edit.setFocus()
edit.setCursorPosition(0)


def box(*widgets, grow=2):
    r = QRect()
    for x in widgets:
        r = r.united(QRect(x.mapToGlobal(QPoint(0, 0)), x.size()))
    r = r.adjusted(-grow, -grow, grow, grow)
    return [r.x(), r.y(), r.width(), r.height()]


def report():
    w.activateWindow()
    edit.setFocus()
    crops = [
        {"name": "qt-lineedit", "kind": "line edit caret", "rect": box(edit), "lines": [text]},
        {"name": "qt-label-field", "kind": "label + field", "rect": box(message, edit),
         "lines": ["Enter the name to search for:", text]},
        {"name": "qt-check", "kind": "check box", "rect": box(check), "lines": ["Match whole words"]},
        {"name": "qt-radio", "kind": "radio buttons", "rect": box(radio1, radio2),
         "lines": ["Search in titles", "Search everywhere"]},
        {"name": "qt-table", "kind": "table", "rect": box(table, grow=0),
         "lines": ["Name ¦ Size"] + [" ¦ ".join(row) for row in ROWS]},
        {"name": "qt-dialog", "kind": "dialog + title bar", "frame": True,
         "lines": ["Enter the name to search for:", text, "Match whole words", "Search in titles",
                   "Search everywhere", "Name ¦ Size"] + [" ¦ ".join(row) for row in ROWS] +
                  ["OK ¦ Cancel"]},
    ]
    with open(out + ".tmp", "w") as f:
        json.dump({"title": title, "crops": crops}, f)
    os.rename(out + ".tmp", out)


QTimer.singleShot(900, report)
app.exec()
