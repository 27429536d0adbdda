#!/usr/bin/env bash
# Installs the Debian packages, then configures and builds. `--sanitize` builds the
# AddressSanitizer + UndefinedBehaviorSanitizer variant in build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
[ "${1:-}" = "--sanitize" ] && preset=sanitize
bash scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
