#!/usr/bin/env python3
"""Writes the bundled sample board: examples/board.gbr and its aperture report
examples/board.rep (a 2 x 1.5 inch board, integer mils, one block per line)."""
import os

APERTURES = [  # D-code, size1, size2, shape word, what it is for
    (10, 10, 0, "RND", "thin signal track"),
    (11, 15, 0, "RND", "signal track"),
    (12, 25, 0, "LINE", "supply track"),
    (13, 60, 0, "RND", "round component pad"),
    (14, 60, 0, "SQUARE", "pin 1 pad"),
    (15, 80, 50, "RECT", "SMD pad"),
    (16, 90, 50, "OVAL", "connector pad"),
    (17, 130, 90, "ANNULUS", "mounting ring"),
    (18, 90, 0, "THERMAL", "ground relief"),
    (19, 8, 0, "LINE", "board outline"),
    (20, 40, 0, "RND", "via"),
]

# Polylines per aperture: (aperture, [points]).
TRACKS = [
    (19, [(1000, 1000), (3000, 1000), (3000, 2500), (1000, 2500), (1000, 1000)]),
    (12, [(1700, 2100), (1700, 2200), (2100, 2200)]),
    (12, [(1400, 1800), (1400, 1500), (1200, 1500)]),
    (11, [(1500, 2100), (1500, 2350), (2400, 2350), (2400, 2250), (2300, 2250), (2250, 2200)]),
    (11, [(2250, 2200), (2550, 2200), (2550, 1700), (2700, 1700)]),
    (11, [(1600, 1800), (1600, 1300), (2100, 1300)]),
    (11, [(2250, 1300), (2450, 1300), (2550, 1400), (2700, 1400)]),
    (11, [(2400, 1600), (2700, 1600)]),
    (11, [(1400, 2100), (1250, 2100), (1200, 2050), (1200, 2000)]),
    (10, [(1700, 1800), (1850, 1800), (1950, 1700), (1950, 1500), (2700, 1500)]),
    (10, [(1500, 1800), (1500, 1650), (2400, 1650), (2400, 1600)]),
]

FLASHES = [
    (14, [(1400, 2100)]),
    (13, [(1500, 2100), (1600, 2100), (1700, 2100),
          (1400, 1800), (1500, 1800), (1600, 1800), (1700, 1800)]),
    (15, [(2100, 2200), (2250, 2200), (2100, 1300), (2250, 1300)]),
    (16, [(2700, 1400), (2700, 1500), (2700, 1600), (2700, 1700)]),
    (17, [(1150, 1150), (2850, 2350)]),
    (18, [(1200, 1500)]),
    (20, [(2400, 1600), (1200, 2000)]),
]


def gerber():
    lines = ["G04 sample board for gerberplot, 2 by 1.5 inch*", "G90*", "G70*"]
    for code, points in TRACKS:
        lines.append("G54D%d*" % code)
        x, y = points[0]
        lines.append("X%dY%dD02*" % (x, y))
        for x, y in points[1:]:
            lines.append("X%dY%dD01*" % (x, y))
    for code, points in FLASHES:
        lines.append("G54D%d*" % code)
        for x, y in points:
            lines.append("X%dY%dD03*" % (x, y))
    lines.append("M02*")
    return "\n".join(lines) + "\n"


def report():
    lines = ["APERTURE REPORT  board.gbr", "",
             "; D-code  size1  size2  shape    (sizes in mils)"]
    for code, size1, size2, word, note in APERTURES:
        lines.append("%d %d %d %-8s ; %s" % (code, size1, size2, word, note))
    return "\n".join(lines) + "\n"


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    with open(os.path.join(here, "board.gbr"), "w", newline="\n") as f:
        f.write(gerber())
    with open(os.path.join(here, "board.rep"), "w", newline="\n") as f:
        f.write(report())


if __name__ == "__main__":
    main()
