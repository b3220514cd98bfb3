#!/usr/bin/env bash
# trovanti-service: upload key/create latency with 0 and with 10,000 live upload keys (never uploaded),
# two services side by side, batches interleaved; prints the ratio of the medians last. One command:
#   bash bench/service/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
bench_build bench_service trovanti-service
WORK=$(mktemp -d "${TMPDIR:-/tmp}/trovanti-bench-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$BUILD_DIR/bench/service/bench_service" "$BUILD_DIR/service/trovanti-service" "$WORK" "${1:-7}"
