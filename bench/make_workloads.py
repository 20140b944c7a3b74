#!/usr/bin/env python3
"""Writes the benchmark drawings (Gerber file and aperture report each) into a folder.

dense:  a 4 x 3 inch board, a few thousand tracks of 8 to 25 mil, pads of 40 to 80 mil
small:  a 1 x 1 inch board of the same kind (fitted to the page it is drawn near zoom 8)
huge:   a drawing that reaches all twelve pages (about 31 x 32 inches at zoom 1)
"""
import os
import random
import sys

REPORT = """Aperture report (benchmark)
D-code size1 size2 shape
10 8 0 RND
11 12 0 RND
12 16 0 RND
13 25 0 RND
14 40 0 RND
15 60 0 RND
16 80 0 RND
17 60 60 SQUARE
18 70 40 RECT
19 80 40 OVAL
20 80 50 ANNULUS
21 80 0 THERMAL
22 70 0 OCTAGON
23 40 80 OVAL
"""


def board(path, width, height, tracks, pads, seed):
    rnd = random.Random(seed)
    lines = ["G04 benchmark board %d x %d mils*" % (width, height), "G90*", "G70*"]
    # Outline.
    lines += ["G54D10*", "X0Y0D02*", "X%dY0D01*" % width, "X%dY%dD01*" % (width, height),
              "X0Y%dD01*" % height, "X0Y0D01*"]
    margin = 60
    for _ in range(tracks):
        lines.append("G54D%d*" % rnd.choice([10, 11, 12, 13]))
        x = rnd.randrange(margin, width - margin)
        y = rnd.randrange(margin, height - margin)
        lines.append("X%dY%dD02*" % (x, y))
        for _ in range(rnd.randrange(1, 4)):
            if rnd.random() < 0.5:
                x = min(max(margin, x + rnd.randrange(-600, 600)), width - margin)
            else:
                y = min(max(margin, y + rnd.randrange(-600, 600)), height - margin)
            if rnd.random() < 0.25:
                d = rnd.randrange(-300, 300)
                x = min(max(margin, x + d), width - margin)
                y = min(max(margin, y + d), height - margin)
            lines.append("X%dY%dD01*" % (x, y))
    for _ in range(pads):
        lines.append("G54D%d*" % rnd.choice([14, 15, 16, 17, 18, 19, 20, 21, 22, 23]))
        lines.append("X%dY%dD03*" % (rnd.randrange(margin, width - margin),
                                      rnd.randrange(margin, height - margin)))
    lines.append("M02*")
    with open(path + ".gbr", "w") as out:
        out.write("\n".join(lines) + "\n")
    with open(path + ".rep", "w") as out:
        out.write(REPORT)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "bench-data"
    os.makedirs(folder, exist_ok=True)
    board(os.path.join(folder, "dense"), 4000, 3000, 3000, 1500, 1)
    board(os.path.join(folder, "small"), 1000, 1000, 250, 120, 2)
    board(os.path.join(folder, "huge"), 31000, 31900, 6000, 3000, 3)


if __name__ == "__main__":
    main()
