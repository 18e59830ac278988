#!/usr/bin/env bash
# The viewer on a 50-page record of 2480 x 3508 JPEG pages served by
# folio-imaged on loopback, in one run each:
#   load: viewer_bench load (LoadDocument)   against curl -o of the same URL (target <= 1.2)
#   save: viewer_bench save (decipher, stamp, JPEG 100, HTML; the next page
#         prepared on a second core) against djpeg | cjpeg -quality 100 of
#         the same 50 pages                                          (target <= 1.0)
# Both sides use two cores (the pipe's processes overlap), so CPU time is
# printed beside wall time. Then the save pinned to one core (taskset -c 0,
# where the pages are prepared in turn) against the same pinned pipe, and,
# with a second build folder of an earlier version, that version pinned the
# same way (one core must be no slower than before). Last the save's peak
# memory in pictures' worth.
# Usage: bench/viewer/compare.sh [BUILD_DIR [EARLIER_BUILD_DIR]]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bin/viewer_bench
earlier=${2:+$2/bin/viewer_bench}
[ -x "$bench" ] || { echo "build viewer_bench first ($bench)"; exit 1; }
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

"$build/tools/make_sample_documents" "$work/docs" --document 5000 --pages 50 --size 2480x3508
"$build/bin/folio-imaged" --root "$work/docs" --port 0 > "$work/server.log" &
server=$!
for _ in $(seq 50); do grep -q listening "$work/server.log" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
base="http://127.0.0.1:$port/folio"
url="$base/getimage?yxbh=5000&pageno=0"
curl -sf -o "$work/answer.bin" "$url"   # also lets the server encipher every page once
echo "answer: $(stat -c %s "$work/answer.bin") bytes"

hyperfine --warmup 1 --runs 5 --export-json "$work/load.json" \
  -n curl "curl -sf -o '$work/curl.bin' '$url'" \
  -n LoadDocument "'$bench' load '$base' 5000"

mkdir -p "$work/ours" "$work/theirs" "$work/earlier"
# The peer as a script, so that it can also be run pinned to one core.
cat > "$work/pipe.sh" <<PIPE
for f in '$work'/docs/5000/*.jpg; do djpeg "\$f" | cjpeg -quality 100 > '$work/theirs/'\$(basename "\$f"); done
PIPE
pipe="bash '$work/pipe.sh'"
hyperfine --warmup 1 --runs 3 --export-json "$work/save.json" \
  -n djpeg-cjpeg "$pipe" \
  -n SavePages "'$bench' save '$work/answer.bin' '$work/ours'"

one_core=(-n djpeg-cjpeg "taskset -c 0 $pipe" -n SavePages "taskset -c 0 '$bench' save '$work/answer.bin' '$work/ours'")
[ -n "$earlier" ] && one_core+=(-n earlier "taskset -c 0 '$earlier' save '$work/answer.bin' '$work/earlier'")
hyperfine --warmup 1 --runs 3 --export-json "$work/one.json" "${one_core[@]}"

peak_kb=$(/usr/bin/time -f %M "$bench" save "$work/answer.bin" "$work/ours" 2>&1 >/dev/null | tail -1)
peak_earlier=0
[ -n "$earlier" ] && peak_earlier=$(/usr/bin/time -f %M "$earlier" save "$work/answer.bin" "$work/earlier" 2>&1 >/dev/null | tail -1)
if [ -n "$earlier" ]; then
  # Pictures byte for byte; HTML pages with the folder name (which they hold) set aside.
  same=yes
  for f in "$work"/ours/*; do
    g="$work/earlier/$(basename "$f")"
    case "$f" in
      *.jpg) cmp -s "$f" "$g" || same=no ;;
      *) cmp -s <(sed "s#$work/ours#F#g" "$f") <(sed "s#$work/earlier#F#g" "$g") || same=no ;;
    esac
  done
  [ "$(ls "$work/ours" | wc -l)" = "$(ls "$work/earlier" | wc -l)" ] || same=no
  echo "written files the same as the earlier version's: $same"
fi

python3 - "$work/load.json" "$work/save.json" "$work/one.json" "$peak_kb" "$peak_earlier" <<'PY'
import json, sys
def results(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}
load, save, one = results(sys.argv[1]), results(sys.argv[2]), results(sys.argv[3])
cpu = lambda r: r["user"] + r["system"]
picture = 2480 * 3508 * 3
print(f"LoadDocument / curl -o            = {load['LoadDocument']['mean'] / load['curl']['mean']:.2f}  (target <= 1.20)")
print(f"SavePages / (djpeg | cjpeg -q100)  = {save['SavePages']['mean'] / save['djpeg-cjpeg']['mean']:.2f} wall, "
      f"{cpu(save['SavePages']) / cpu(save['djpeg-cjpeg']):.2f} CPU  (target <= 1.00 wall)")
print(f"one core: SavePages / pipe         = {one['SavePages']['mean'] / one['djpeg-cjpeg']['mean']:.2f} wall")
if "earlier" in one:
    print(f"one core: SavePages / earlier      = {one['SavePages']['mean'] / one['earlier']['mean']:.2f} wall  (target <= 1.00)")
for name, kb in (("save peak memory", int(sys.argv[4])), ("earlier version", int(sys.argv[5]))):
    if kb:
        print(f"{name:<34} = {kb * 1024 / picture:.2f} pictures ({kb >> 10} MiB)")
PY
