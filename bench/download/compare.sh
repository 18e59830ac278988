#!/usr/bin/env bash
# The download control on 5 records of 20 pages of 2480 x 3508 JPEG served by
# folio-imaged on loopback, in one run:
#   foliofetch --no-window (fetch, decipher, stamp, JPEG 80, HTML pages)
#   against djpeg | cjpeg -quality 80 of the same 100 pages      (target <= 1.0)
# Both use two cores (djpeg and cjpeg overlap in their pipe; foliofetch
# prepares the next page on a second core), so CPU time is printed beside
# wall time. Then both pinned to one core (taskset -c 0), with an earlier
# version's foliofetch beside them when a second build folder is given (one
# core must be no slower than before). Peak memory for 1 and for 5 records
# (it must not grow with the number of records or pages).
# Usage: bench/download/compare.sh [BUILD_DIR [EARLIER_BUILD_DIR]]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
fetch=$build/bin/foliofetch
earlier=${2:+$2/bin/foliofetch}
[ -x "$fetch" ] || { echo "build foliofetch first ($fetch)"; exit 1; }
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

for n in 1 2 3 4 5; do
  "$build/tools/make_sample_documents" "$work/docs" --document "600$n" --pages 20 --size 2480x3508 > /dev/null
done
"$build/bin/folio-imaged" --root "$work/docs" --port 0 > "$work/server.log" &
server=$!
for _ in $(seq 50); do grep -q listening "$work/server.log" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
mkdir -p "$work/home" "$work/out" "$work/theirs"
cp "$build/bin/orvane.jpg" "$work/home/"
printf '[ConfigInfo]\nUrlLink=http://127.0.0.1:%s/folio\n' "$port" > "$work/home/config.ini"
export XDG_CACHE_HOME=$work/cache
five="B~~6001~~~~B~~6002~~~~B~~6003~~~~B~~6004~~~~B~~6005~~~~end~~~~"
one="B~~6001~~~~end~~~~"
run() { echo "'${2:-$fetch}' --no-window --home '$work/home' --root '$work/out/' '$1' > /dev/null"; }
eval "$(run "$five")"   # lets the server encipher every page once

# The peer as a script, so that it can also be run pinned to one core.
cat > "$work/pipe.sh" <<PIPE
for f in '$work'/docs/600?/*.jpg; do djpeg "\$f" | cjpeg -quality 80 > '$work/theirs/'\$(basename "\$f"); done
PIPE
pipe="bash '$work/pipe.sh'"
hyperfine --warmup 1 --runs 3 --export-json "$work/times.json" \
  -n djpeg-cjpeg "$pipe" \
  -n foliofetch "$(run "$five")"

one_core=(-n djpeg-cjpeg "taskset -c 0 $pipe" -n foliofetch "taskset -c 0 $(run "$five")")
[ -n "$earlier" ] && one_core+=(-n earlier "taskset -c 0 $(run "$five" "$earlier")")
hyperfine --warmup 1 --runs 3 --export-json "$work/one.json" "${one_core[@]}"

peak() { /usr/bin/time -f %M "$fetch" --no-window --home "$work/home" --root "$work/out/" "$1" 2>&1 >/dev/null | tail -1; }
peak_one=$(peak "$one")
peak_five=$(peak "$five")

python3 - "$work/times.json" "$peak_one" "$peak_five" "$work/one.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
one = {x["command"]: x for x in json.load(open(sys.argv[4]))["results"]}
ours, theirs = r["foliofetch"], r["djpeg-cjpeg"]
cpu = lambda x: x["user"] + x["system"]
print(f"foliofetch / (djpeg | cjpeg -q80), wall = {ours['mean'] / theirs['mean']:.2f}  (target <= 1.00)")
print(f"foliofetch / (djpeg | cjpeg -q80), CPU  = {cpu(ours) / cpu(theirs):.2f}")
print(f"one core: foliofetch / pipe, wall      = {one['foliofetch']['mean'] / one['djpeg-cjpeg']['mean']:.2f}")
if "earlier" in one:
    print(f"one core: foliofetch / earlier, wall   = {one['foliofetch']['mean'] / one['earlier']['mean']:.2f}  (target <= 1.00)")
print(f"peak memory: 1 record {int(sys.argv[2]) >> 10} MiB, 5 records {int(sys.argv[3]) >> 10} MiB")
PY
