#!/usr/bin/env python3
"""Turns a drawing (Gerber file in integer mils and the aperture report beside it) into
one RS-274X file that general Gerber viewers read.

usage: to_rs274x.py DRAWING.gbr [OUT.gbx]     (report: DRAWING.rep, found case-insensitively)

The apertures follow gerberplot's reading of the shape word: RN/L disc, R rectangle,
OV oblong, O disc with four edge bars, A ring, T four edge bars, S square. The edge
bars are those of gerberplot's masks: on each edge of the size1 square, size1/8 thick,
half the side long, centred.
"""
import os
import sys


def find_report(gerber):
    folder = os.path.dirname(gerber) or "."
    stem = os.path.splitext(os.path.basename(gerber))[0].lower()
    for name in os.listdir(folder):
        if name.lower() == stem + ".rep":
            return os.path.join(folder, name)
    sys.exit("no report beside " + gerber)


def read_report(path):
    apertures = []
    with open(path, errors="replace") as report:
        for line in report:
            words = line.split()
            # Headings and comments do not start with two numbers.
            try:
                code, size1 = int(words[0]), int(words[1])
            except (IndexError, ValueError):
                continue
            try:
                size2 = int(words[2])
            except (IndexError, ValueError):
                size2 = 0
            shape = words[3] if len(words) > 3 else ""
            apertures.append((code, size1, size2 or size1, shape))
    return apertures


def inch(mils):
    return "%.4f" % (mils / 1000.0)


def edge_bars(side):
    # Centre-line primitives: exposure, width, height, centre x, centre y, rotation.
    t, half, mid = side / 8.0, side / 2.0, side / 2.0 - side / 16.0
    return ["21,1,%s,%s,0,%s,0" % (inch(half), inch(t), inch(mid)),
            "21,1,%s,%s,0,%s,0" % (inch(half), inch(t), inch(-mid)),
            "21,1,%s,%s,%s,0,0" % (inch(t), inch(half), inch(mid)),
            "21,1,%s,%s,%s,0,0" % (inch(t), inch(half), inch(-mid))]


def aperture(code, size1, size2, shape):
    """Returns (macro lines, aperture definition) or None for a word no kind matches."""
    if shape.startswith("RN") or shape.startswith("L"):
        return [], "%%ADD%dC,%s*%%" % (code, inch(size1))
    if shape.startswith("OV"):
        return [], "%%ADD%dO,%sX%s*%%" % (code, inch(size1), inch(size2))
    if shape.startswith("R"):
        return [], "%%ADD%dR,%sX%s*%%" % (code, inch(size1), inch(size2))
    if shape.startswith("S"):
        return [], "%%ADD%dR,%sX%s*%%" % (code, inch(size1), inch(size1))
    if shape.startswith("A"):
        return [], "%%ADD%dC,%sX%s*%%" % (code, inch(size1), inch(size2))
    if shape.startswith("O") or shape.startswith("T"):
        name = "BARS%d" % code
        body = edge_bars(size1)
        if shape.startswith("O"):
            body.insert(0, "1,1,%s,0,0" % inch(size1))
        return ["%%AM%s*" % name] + [p + "*" for p in body[:-1]] + [body[-1] + "*%"], \
            "%%ADD%d%s*%%" % (code, name)
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    gerber = sys.argv[1]
    out_path = sys.argv[2] if len(sys.argv) > 2 else os.path.splitext(gerber)[0] + ".gbx"
    header = ["G04 converted from %s*" % os.path.basename(gerber), "%FSLAX23Y23*%", "%MOIN*%"]
    for code, size1, size2, shape in read_report(find_report(gerber)):
        # RS-274X reserves the D-codes below 10.
        made = aperture(code, size1, size2, shape) if code >= 10 and size1 > 0 else None
        if made is None:
            print("skipped aperture %d %d %d %s" % (code, size1, size2, shape), file=sys.stderr)
            continue
        header += made[0] + [made[1]]
    header.append("G01*")
    body = []
    with open(gerber, errors="replace") as source:
        for line in source:
            line = line.strip()
            if line and line not in ("M02*", "M00*", "M30*"):
                body.append(line)
    with open(out_path, "w") as out:
        out.write("\n".join(header + body + ["M02*"]) + "\n")


if __name__ == "__main__":
    main()
