#!/usr/bin/env bash
# The viewer on a 50-page record of 2480 x 3508 JPEG pages served by
# folio-imaged on loopback, in one run each:
#   load: viewer_bench load (LoadDocument)   against curl -o of the same URL (target <= 1.2)
#   save: viewer_bench save (decipher, stamp, JPEG 100, HTML)
#         against djpeg | cjpeg -quality 100 of the same 50 pages     (target <= 1.5)
# and the save's peak memory in pictures' worth (target < 4).
# Usage: bench/viewer/compare.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
bench=$build/bin/viewer_bench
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

mkdir -p "$work/ours" "$work/theirs"
hyperfine --warmup 1 --runs 3 --export-json "$work/save.json" \
  -n djpeg-cjpeg "for f in '$work'/docs/5000/*.jpg; do djpeg \"\$f\" | cjpeg -quality 100 > '$work/theirs/'\$(basename \"\$f\"); done" \
  -n SavePages "'$bench' save '$work/answer.bin' '$work/ours'"

peak_kb=$(/usr/bin/time -f %M "$bench" save "$work/answer.bin" "$work/ours" 2>&1 >/dev/null | tail -1)

python3 - "$work/load.json" "$work/save.json" "$peak_kb" <<'PY'
import json, sys
def means(path):
    return {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
load, save = means(sys.argv[1]), means(sys.argv[2])
picture = 2480 * 3508 * 3
peak = int(sys.argv[3]) * 1024
print(f"LoadDocument / curl -o           = {load['LoadDocument'] / load['curl']:.2f}  (target <= 1.20)")
print(f"SavePages / (djpeg | cjpeg -q100) = {save['SavePages'] / save['djpeg-cjpeg']:.2f}  (target <= 1.50)")
print(f"save peak memory                  = {peak / picture:.2f} pictures ({peak >> 20} MiB; target < 4)")
PY
