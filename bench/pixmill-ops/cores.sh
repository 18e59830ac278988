#!/usr/bin/env bash
# The page operations in memory (pixmill_ops_bench) on one core and on every
# core the machine offers, side by side: the library splits the rows of a
# page over the cores its process may use, so a process pinned to one core
# (taskset) runs the single-thread path.
#   bench/pixmill-ops/cores.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build}/bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

taskset -c 0 "$bin/pixmill_ops_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/one.json"
"$bin/pixmill_ops_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/all.json"

python3 - "$work/one.json" "$work/all.json" "$cores" <<'PY'
import json, sys
def medians(path):
    runs = json.load(open(path))["benchmarks"]
    return {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
one, every, cores = medians(sys.argv[1]), medians(sys.argv[2]), sys.argv[3]
for name, time in one.items():
    print(f"{name}: one core {time:.1f} ms, {cores} cores {every[name]:.1f} ms, {time / every[name]:.2f}x faster")
PY
