#!/bin/sh
# Times gerberplot (PCL to a file) against gerbv (raster export) on the benchmark
# drawings, each run a fresh process. Argument: repetitions (default 5).
set -e
repeats=${1:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-compare"
data="$build/compare-data"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGERBERPLOT_TESTS=OFF >/dev/null
cmake --build "$build" --target gerberplot >/dev/null
python3 "$root/bench/make_workloads.py" "$data"
for name in dense small huge; do
  python3 "$root/bench/to_rs274x.py" "$data/$name.gbr" "$data/$name.gbx"
done

gerbv=$(command -v gerbv || true)
shim=""
if [ -z "$gerbv" ]; then
  echo "gerbv not found: timing gerberplot alone"
else
  version=$("$gerbv" --version 2>/dev/null | head -n 1 | sed 's/^gerbv version *//')
  # Distribution builds may print no number.
  [ -n "$version" ] || version=$(dpkg-query -W -f='${Version}' gerbv 2>/dev/null || echo unknown)
  echo "gerbv $version"
  # gerbv exports no raster cheaper than PNG, where zlib takes most of the time on
  # big pages; this replacement of cairo's PNG writer stores the same raster as a
  # plain 1-bit PBM instead.
  if command -v cc >/dev/null; then
    cat >"$build/pbm_export.c" <<'EOF'
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
typedef struct _cairo_surface cairo_surface_t;
void cairo_surface_flush(cairo_surface_t *);
unsigned char *cairo_image_surface_get_data(cairo_surface_t *);
int cairo_image_surface_get_width(cairo_surface_t *);
int cairo_image_surface_get_height(cairo_surface_t *);
int cairo_image_surface_get_stride(cairo_surface_t *);
int cairo_surface_write_to_png(cairo_surface_t *surface, const char *name) {
  cairo_surface_flush(surface);
  const unsigned char *data = cairo_image_surface_get_data(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface), bytes = (w + 7) / 8;
  FILE *out = fopen(name, "wb");
  unsigned char *row = calloc((size_t)bytes, 1);
  if (!data || !out || !row) return 11; /* CAIRO_STATUS_WRITE_ERROR */
  fprintf(out, "P4\n%d %d\n", w, h);
  for (int y = 0; y < h; ++y) {
    const uint32_t *p = (const uint32_t *)(data + (size_t)y * stride);
    for (int b = 0; b < bytes; ++b) row[b] = 0;
    /* Anything darker than mid grey is ink. */
    for (int x = 0; x < w; ++x)
      if (((p[x] >> 8) & 0xff) < 128) row[x >> 3] |= (unsigned char)(0x80 >> (x & 7));
    fwrite(row, 1, (size_t)bytes, out);
  }
  free(row);
  return fclose(out) == 0 ? 0 : 11;
}
EOF
    cc -O2 -shared -fPIC -o "$build/pbm_export.so" "$build/pbm_export.c" && shim="$build/pbm_export.so"
  fi
fi

python3 - "$build" "$data" "$repeats" "$gerbv" "$shim" <<'EOF'
import os, re, shutil, statistics, struct, subprocess, sys, time

build, data, repeats, gerbv, shim = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
out = os.path.join(build, "compare-out")
os.makedirs(out, exist_ok=True)
plot = os.path.join(build, "gerberplot")

def fit_dpi(name):
    # gerberplot's fit: its extents pass (drawn coordinates widened by half the
    # aperture, Y flipped into 16 bits and saturated there), then the smaller of the
    # unturned and turned page scales (2336 x 3200 dots a page), 0.1 % smaller.
    sizes = {}
    for line in open(os.path.join(data, name + ".rep")):
        w = line.split()
        if len(w) >= 3 and w[0].isdigit() and w[1].isdigit() and w[2].isdigit():
            sizes[int(w[0])] = (int(w[1]), int(w[2]) or int(w[1]))
    sat = lambda v: max(-32768, min(32767, v))
    s16 = lambda v: (v & 0xFFFF) - 0x10000 if v & 0x8000 else v & 0xFFFF
    low, high = [32767, 32767], [0, 0]
    d, aperture, pos = 2, 0, [0, 32767]
    for line in open(os.path.join(data, name + ".gbr")):
        words = {k: re.search(k + r"(-?\d+)", line) for k in "XYD"}
        if words["D"]:
            d = int(words["D"].group(1))
            aperture = d if d >= 10 else aperture
        if words["X"]:
            pos[0] = s16(int(words["X"].group(1)))
        if words["Y"]:
            pos[1] = s16(int(words["Y"].group(1)) ^ 0x7FFF)
        if d == 2:
            continue
        for axis in (0, 1):
            if ("XY"[axis]) in line:
                half = sizes.get(aperture, (0, 0))[axis] // 2
                high[axis] = max(high[axis], sat(pos[axis] + half))
                low[axis] = min(low[axis], sat(pos[axis] - half))
    ex, ey = high[0] - low[0], high[1] - low[1]
    scale = min(max(ex / 2336, ey / 3200), max(ey / 2336, ex / 3200)) * 1.001
    return 1000 / scale

def run(argv, env=None):
    start = time.perf_counter()
    child = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    seconds = time.perf_counter() - start
    if child.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(argv), child.returncode,
                                         child.stderr.decode(errors="replace")))
    return seconds

def peak_mb(argv, env=None):
    # A child forked from this interpreter keeps its size as peak across exec, so the
    # peak comes from one more run under time(1).
    timer = shutil.which("time")
    if not timer:
        return None
    report = os.path.join(out, "peak.txt")
    run([timer, "-f", "%M", "-o", report] + argv, env)
    return int(open(report).read().split()[-1]) / 1024.0

def timed(argv, env=None):
    times = [run(argv, env) for _ in range(repeats)]
    return min(times), statistics.median(times), peak_mb(argv, env)

def mb(value):
    return "-" if value is None else "%.1f" % value

def raster_size(path):
    with open(path, "rb") as f:
        head = f.read(64)
    if head.startswith(b"\x89PNG"):
        return struct.unpack(">II", head[16:24])
    w, h = head.split(b"\n")[1].split()
    return int(w), int(h)

workloads = [
    ("1 dense 4 x 3 in, zoom 1", "dense", [], 300.0),
    ("2 dense, fit to page", "dense", ["+o"], fit_dpi("dense")),
    ("3 small 1 x 1 in, fit to page", "small", ["+o"], fit_dpi("small")),
    ("4 huge, twelve pages, zoom 1", "huge", [], 300.0),
]
rows = []
for label, name, options, dpi in workloads:
    prn = os.path.join(out, "%s%s.prn" % (name, "-fit" if options else ""))
    row = [label, "%.0f" % dpi, timed([plot, "-f" + prn] + options + [os.path.join(data, name + ".gbr")])]
    if gerbv:
        base = os.path.join(out, "%s-%.0f" % (name, dpi))
        # Opaque black on white, as on paper (gerbv's layers are translucent by default).
        argv = [gerbv, "-x", "png", "--dpi=%.2f" % dpi, "--border=0", "--background=#FFFFFF",
                "--foreground=#000000FF", "-o"]
        gbx = os.path.join(data, name + ".gbx")
        row.append(timed(argv + [base + ".png", gbx]))
        row.append("%d x %d" % raster_size(base + ".png"))
        if shim:
            env = dict(os.environ, LD_PRELOAD=shim)
            row.append(timed(argv + [base + ".pbm", gbx], env))
    rows.append(row)

print("best / median of %d runs, wall clock; peak resident set of one more run" % repeats)
head = "| workload | dpi | gerberplot s | peak MB |"
rule = "|---|---:|---:|---:|"
if gerbv:
    head += " gerbv PNG s | peak MB | gerbv raster | ratio |"
    rule += "---:|---:|---|---:|"
    if shim:
        head += " gerbv PBM s | ratio |"
        rule += "---:|---:|"
print(head)
print(rule)
for row in rows:
    label, dpi, (gb, gm, gp) = row[0], row[1], row[2]
    cells = [label, dpi, "%.4f / %.4f" % (gb, gm), mb(gp)]
    if gerbv:
        (vb, vm, vp), size = row[3], row[4]
        cells += ["%.3f / %.3f" % (vb, vm), mb(vp), size, "%.0f" % (vb / gb)]
        if shim:
            pb, pm, _ = row[5]
            cells += ["%.3f / %.3f" % (pb, pm), "%.0f" % (pb / gb)]
    print("| " + " | ".join(cells) + " |")
EOF
