#!/usr/bin/env bash
# <folio-viewer> on a 50-page record of 2480 x 3508 JPEG pages from folio-imaged
# on loopback, in one run:
#   first page: DisplayImage until the page is painted in chromium, against the
#               native path to the same first paint: the viewer core's
#               LoadDocument (viewer_bench load) plus decoding page 1 (djpeg)
#               (target <= 1.5)
#   next page:  the next page painted after the agent prepared it (target < 50 ms)
# Usage: bench/bridge/run.sh [BUILD_DIR]   (default: build; needs viewer_bench
# and folio-agent built, and scripts/bootstrap's npm packages)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bin=$build/bin
for program in viewer_bench folio-agent folio-imaged; do
  [ -x "$bin/$program" ] || { echo "build $program first ($bin/$program)"; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

wait_port() {
  for _ in $(seq 100); do
    port=$(sed -n 's/.*127\.0\.0\.1[: port]*\([0-9][0-9]*\).*/\1/p' "$1" | head -1)
    [ -n "$port" ] && { echo "$port"; return; }
    sleep 0.1
  done
  echo "no port in $1" >&2; exit 1
}

"$build/tools/make_sample_documents" "$work/docs" --document 5000 --pages 50 --size 2480x3508
"$bin/folio-imaged" --root "$work/docs" --port 0 > "$work/imaged.log" & pids+=($!)
imaged=$(wait_port "$work/imaged.log")
base="http://127.0.0.1:$imaged/folio"
curl -sf -o /dev/null "$base/getimage?yxbh=5000&pageno=0"   # the server enciphers every page once

PYTHONUNBUFFERED=1 python3 -m http.server 0 --bind 127.0.0.1 --directory "$root/bridge/web" > "$work/pages.log" 2>&1 & pids+=($!)
pages=$(wait_port "$work/pages.log")
mkdir -p "$work/agent"
cp "$bin/orvane.jpg" "$work/agent/"
printf '[ConfigInfo]\nUrlLink=%s\n[Agent]\nAllowedOrigins=http://127.0.0.1:%s\n' "$base" "$pages" > "$work/agent/config.ini"
XDG_CACHE_HOME="$work/cache" "$bin/folio-agent" --port 0 --home "$work/agent" > "$work/agent.log" & pids+=($!)
agent=$(wait_port "$work/agent.log")

page1=$(ls "$work"/docs/5000/*.jpg | head -1)
hyperfine --warmup 1 --runs 5 --export-json "$work/native.json" \
  -n native "XDG_CACHE_HOME='$work/cache-native' '$bin/viewer_bench' load '$base' 5000 && djpeg -outfile /dev/null '$page1'"
browser=$(node "$root/bench/bridge/first_page.mjs" "http://127.0.0.1:$pages/sample.html?agent=http://127.0.0.1:$agent" 5000 5)

python3 - "$work/native.json" "$browser" <<'PY'
import json, sys
native = json.load(open(sys.argv[1]))["results"][0]["median"]
browser = json.loads(sys.argv[2])
print(f"native first page (LoadDocument + djpeg page 1): {native * 1000:.0f} ms")
print(f"browser first page (DisplayImage to painted):    {browser['first'] * 1000:.0f} ms")
print(f"browser / native first page = {browser['first'] / native:.2f}  (target <= 1.50)")
print(f"browser next page, prepared ahead = {browser['next'] * 1000:.1f} ms  (target < 50 ms)")
PY
