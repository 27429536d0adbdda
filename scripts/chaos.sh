#!/usr/bin/env bash
# Plays seeds of the chaos player over every level, headless, each on a fresh data folder,
# and prints the figures: seeds, interruptions, launches, failures. Exits 1 if any seed
# failed; each failure's scenario is kept in the failures folder.
#   scripts/chaos.sh [--exe PATH] [--from N] [--count N] [--seeds "N N ..."] [--jobs N] [--failures DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=build/knitwalk from=1 count=1000 seeds="" jobs="$(nproc)" failures=chaos-failures
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --seeds) seeds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --failures) failures="$2"; shift 2 ;;
    *) echo "chaos.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$exe" ] || { echo "chaos.sh: no game at $exe (build first)" >&2; exit 2; }
mkdir -p "$failures"
failures="$(cd "$failures" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

play() {
  local seed="$1" dir="$work/$1"
  mkdir -p "$dir"
  if KNITWALK_CHAOS_FAILURES="$failures" "$exe" --headless --autoplay --chaos "$seed" --data-dir "$dir/data" \
      --log-level error --log-file "$dir/log" >"$dir/out" 2>&1; then
    echo "ok $seed"
  else
    echo "FAIL $seed"
  fi
  grep -h "^chaos seed\|^  " "$dir/out" >"$work/summary.$seed" || true
}
export -f play
export exe work failures
if [ -n "$seeds" ]; then
  list="$(tr ' ' '\n' <<<"$seeds")"
  count=$(wc -l <<<"$list")
else
  list="$(seq "$from" $((from + count - 1)))"
fi
xargs -P "$jobs" -I{} bash -c 'play {}' >"$work/results" <<<"$list"

interruptions=0 launches=0
for f in "$work"/summary.*; do
  read -r _ _ _ n _ _ l _ < <(head -1 "$f") || continue
  interruptions=$((interruptions + ${n:-0})) launches=$((launches + ${l:-0}))
done
failed=$(grep -c '^FAIL' "$work/results" || true)
if [ -n "$seeds" ]; then which="($seeds)"; else which="from $from"; fi
echo "chaos: $count seeds $which, $interruptions interruptions, $launches launches, $failed seeds failed"
if [ "$failed" -gt 0 ]; then
  for seed in $(grep '^FAIL' "$work/results" | cut -d' ' -f2 | sort -n); do
    cat "$work/summary.$seed"
  done
  exit 1
fi
