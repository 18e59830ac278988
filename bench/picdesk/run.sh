#!/usr/bin/env bash
# picdesk build against vipsthumbnail --size 1600x + img2pdf on 20 photos of
# 4000 x 3000 pixels: width 1600, quality 75, limit 300 (x 1000 bytes).
# Prints wall and CPU time (user + system) of each, their ratios (target:
# wall at most 0.35x), the one-core run (taskset -c 0) and checks that every
# picture of our PDF is within the limit (the peer does no size search; its
# pictures over the limit are counted too).
#   bench/picdesk/run.sh [BUILD_DIR]      (default: build)
#   BASELINE=COMMAND bench/picdesk/run.sh [BUILD_DIR]
#     also times an older picdesk on one core beside ours (one core must be
#     no slower than before). COMMAND runs it, e.g. "OLD_BUILD/bin/picdesk", or
#     "env LD_LIBRARY_PATH=BUILD_DIR/bin /tmp/picdesk-old" for a copied program.
#   RUNS=N sets the number of rounds (default 3; every command runs once per
#   round, in turn, after one warm-up round).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="$(cd "${1:-$root/build}" && pwd)/bin"
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
cores=$(nproc)

# Photo-like pictures: fractal plasma with sensor-like noise, made here (not
# downloaded); four scenes, each shifted into five pictures.
mkdir -p "$work/photos"
for seed in 1 2 3 4; do
  convert -size 2000x1500 -seed "$seed" plasma:fractal -resize 4000x3000 -attenuate 1.5 +noise Gaussian \
    -quality 92 "$work/scene$seed.jpg"
  for shift in 0 1 2 3 4; do
    convert "$work/scene$seed.jpg" -roll "+$((shift * 700))+$((shift * 400))" -quality 92 \
      "$work/photos/photo-$seed-$shift.jpg"
  done
done
rm "$work"/scene*.jpg

cat > "$work/Config.ini" <<INI
[PIC]
Width=1600
Height=0
Quality=75
Gray=0
PicPath=$work/pics
MaxSize=300
[PDF]
Left=10
Top=10
Pad=10
PdfFileName=bench
PdfFilePath=$work/ours
INI

cat > "$work/vips.sh" <<SH
#!/usr/bin/env bash
set -e
rm -rf "$work/vips" && mkdir -p "$work/vips"
vipsthumbnail --size 1600x -o "$work/vips/%s.jpg[Q=75]" "$work"/photos/*.jpg
img2pdf "$work"/vips/*.jpg -o "$work/vips/bench.pdf"
SH
chmod +x "$work/vips.sh"

ours="$bin/picdesk build --config $work/Config.ini $work/photos/*.jpg"
commands=("picdesk" "$ours" "vips+img2pdf" "$work/vips.sh" "picdesk, one core" "taskset -c 0 $ours")
if [ -n "${BASELINE:-}" ]; then
  commands+=("baseline, one core" "taskset -c 0 $BASELINE build --config $work/Config.ini $work/photos/*.jpg")
fi

# Rounds: every command once per round, in turn, after one warm-up round, so
# a slow spell of the machine (a shared virtual machine has them) falls on
# both sides alike instead of on whichever command ran during it. Each run
# starts without our results (the prepare step). Wall time and the CPU time
# of the command's processes (user + system) per run; medians are reported.
python3 - "$work" "$runs" "${commands[@]}" > "$work/times.txt" <<'PY'
import resource, shutil, subprocess, sys, time
work, runs, pairs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
commands = list(zip(pairs[0::2], pairs[1::2]))
def children_cpu():
    u = resource.getrusage(resource.RUSAGE_CHILDREN)
    return u.ru_utime + u.ru_stime
times = {name: [] for name, _ in commands}
for round in range(runs + 1):
    for name, command in commands:
        for folder in ("ours", "pics"):
            shutil.rmtree(f"{work}/{folder}", ignore_errors=True)
        cpu, start = children_cpu(), time.perf_counter()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
        wall, used = time.perf_counter() - start, children_cpu() - cpu
        if round > 0:
            times[name].append((wall, used))
for name, _ in commands:
    for wall, used in times[name]:
        print(f"{name}\t{wall:.4f}\t{used:.4f}")
PY

# The rounds remove our results before each run, so our PDF is made once more.
rm -rf "$work/ours" "$work/pics"
"$bin/picdesk" build --config "$work/Config.ini" "$work"/photos/*.jpg > /dev/null
"$work/vips.sh"

# Every embedded picture within 300,000 bytes? pdfimages -j gives the JPEG
# streams as they are embedded.
check() {
  local pdf=$1 name=$2 dir
  dir=$(mktemp -d -p "$work")
  pdfimages -j "$pdf" "$dir/img"
  local total=0 over=0
  for f in "$dir"/img-*; do
    total=$((total + 1))
    if [ "$(stat -c %s "$f")" -gt 300000 ]; then over=$((over + 1)); fi
  done
  echo "$name: $total pictures, $over over the limit"
  [ "$total" -eq 20 ] && [ "$over" -eq 0 ]
}
status=0
check "$work/ours/bench.pdf" picdesk || status=1
check "$work/vips/bench.pdf" vips+img2pdf || true

python3 - "$work/times.txt" "$cores" <<'PY'
import statistics, sys
times = {}
for line in open(sys.argv[1]):
    name, wall, cpu = line.rstrip("\n").split("\t")
    times.setdefault(name, []).append((float(wall), float(cpu)))
def wall(name): return statistics.median(w for w, _ in times[name])
def cpu(name): return statistics.median(c for _, c in times[name])
print(f"{sys.argv[2]} cores, {len(times['picdesk'])} rounds (medians; every command once per round, in turn)")
for name in times:
    walls = [w for w, _ in times[name]]
    print(f"  {name:20s} wall {wall(name):6.2f} s ({min(walls):.2f} .. {max(walls):.2f})   CPU {cpu(name):6.2f} s")
ratio = wall("picdesk") / wall("vips+img2pdf")
rounds = [a[0] / b[0] for a, b in zip(times["picdesk"], times["vips+img2pdf"])]
print(f"picdesk: wall {ratio:.2f}x vips+img2pdf (target <= 0.35x) {'ok' if ratio <= 0.35 else 'MISSED'}, "
      f"CPU {cpu('picdesk') / cpu('vips+img2pdf'):.2f}x; round by round {min(rounds):.2f}x .. {max(rounds):.2f}x")
print(f"picdesk on one core: wall {wall('picdesk, one core') / wall('picdesk'):.2f}x picdesk on every core")
if "baseline, one core" in times:
    one = wall("picdesk, one core") / wall("baseline, one core")
    print(f"one core: wall {one:.2f}x the baseline on one core (target <= 1.0x) {'ok' if one <= 1.0 else 'MISSED'}")
PY
exit $status
