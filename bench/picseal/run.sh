#!/usr/bin/env bash
# Deciphers a 64 MiB file and copies it with cp in the same run, with the
# initial table and with a pass-word table, and prints the time ratios.
#   bench/picseal/run.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin="${1:-$root/build}/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((64 << 20)) /dev/urandom > "$work/plain"
"$bin/picseal" encrypt "$work/plain" "$work/sealed-initial"
"$bin/picseal" encrypt "$work/plain" "$work/sealed-word" --password lanternux

hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
  -n copy "cp $work/sealed-initial $work/copy" \
  -n decipher-initial "$bin/picseal decrypt $work/sealed-initial $work/out-initial" \
  -n decipher-word "$bin/picseal decrypt $work/sealed-word $work/out-word --password lanternux"

cmp "$work/plain" "$work/out-initial"
cmp "$work/plain" "$work/out-word"
echo "both deciphered files are byte-exact"

python3 - "$work/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
for name, target in (("decipher-initial", 1.5), ("decipher-word", 3.0)):
    ratio = r[name] / r["copy"]
    print(f"{name}: {ratio:.2f}x cp (target <= {target}x) {'ok' if ratio <= target else 'MISSED'}")
PY
