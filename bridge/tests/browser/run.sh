#!/usr/bin/env bash
# Runs the element tests in Debian's chromium (a CTest test; 77 = skipped).
#   run.sh BIN_DIR SAMPLE_DOCUMENTS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
chromium=${FOLIO_CHROMIUM:-/usr/bin/chromium}
if [ ! -x "$chromium" ]; then
  echo "chromium is not installed: browser tests skipped"
  exit 77
fi
command -v node >/dev/null || { echo "node is missing: run scripts/bootstrap"; exit 1; }
[ -d "$here/node_modules/puppeteer-core" ] || { echo "puppeteer-core is missing: run scripts/bootstrap"; exit 1; }
cd "$here"
FOLIO_BIN=$1 FOLIO_DOCUMENTS=$2 exec node --test --test-reporter=spec elements_test.mjs
