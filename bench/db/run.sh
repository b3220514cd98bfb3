#!/usr/bin/env bash
# History database: a room's page query and the write of one finished transfer with 100, 10,000
# and 100,000 entries over up to 50 devices (every room a full page); prints the 100,000/100 time ratio last. One command:
#   bash bench/db/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
bench_build bench_db
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BUILD_DIR/bench/db/bench_db" "$WORK"
