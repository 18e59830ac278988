#!/usr/bin/env bash
# The viewer window's next page on a 50-page record of 2480 x 3508 JPEG pages
# served by folio-imaged on loopback, from the command until the new page is
# painted, against djpeg of the same page to a file, in one run:
#   without decoding ahead   mean next page / djpeg        (target <= 1.3)
#   decoded ahead            mean next page                (target < 16 ms)
# and the peak memory after paging through all 50 pages, above the empty
# window's, in decoded pages (2480 x 3508 x 3 bytes; target <= 4).
# Usage: bench/viewer/next_page.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bin/folioview_next_page_bench
[ -x "$bench" ] || { echo "build folioview_next_page_bench first ($bench)"; exit 1; }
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
curl -sf -o /dev/null "$base/getimage?yxbh=5000&pageno=0"   # the server enciphers every page once

page=$(ls "$work"/docs/5000/*.jpg | sed -n 2p)
hyperfine --warmup 3 --runs 20 --export-json "$work/djpeg.json" -n djpeg "djpeg -outfile '$work/page.ppm' '$page'"
"$bench" "$base" 5000 --no-prefetch | tee "$work/cold.txt"
"$bench" "$base" 5000 | tee "$work/ahead.txt"

python3 - "$work/djpeg.json" "$work/cold.txt" "$work/ahead.txt" <<'PY'
import json, sys
djpeg = json.load(open(sys.argv[1]))["results"][0]["mean"] * 1000
def figures(path):
    return {k: float(v) for k, v in (line.split() for line in open(path))}
cold, ahead = figures(sys.argv[2]), figures(sys.argv[3])
page = 2480 * 3508 * 3
print(f"djpeg of one page                      = {djpeg:.1f} ms")
print(f"next page, not decoded ahead / djpeg   = {cold['mean_ms'] / djpeg:.2f}  (mean {cold['mean_ms']:.1f} ms, median {cold['median_ms']:.1f} ms; target <= 1.30)")
print(f"next page, decoded ahead               = {ahead['mean_ms']:.1f} ms  (median {ahead['median_ms']:.1f} ms; target < 16)")
for name, f in (("not decoded ahead", cold), ("decoded ahead", ahead)):
    above = (f["peak_rss_kb"] - f["empty_rss_kb"]) * 1024
    print(f"peak memory above the empty window, {name:17} = {above / page:.2f} pages ({int(above) >> 20} MiB; target <= 4)")
PY
