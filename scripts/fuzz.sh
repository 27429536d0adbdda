#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs them, seeded from the shipped
# content and fuzz/seeds.
#
#   scripts/fuzz.sh [--ci] [--time SECONDS] [--jobs N] [TARGET...]
#
# Default: each target for SECONDS (600), growing its corpus in build-fuzz/corpus/TARGET.
# --ci: each target over its seeds plus a fixed number of runs on a throw-away corpus, so CI
#       time stays bounded. Crashes are written to build-fuzz/crashes/TARGET/ and fail the run;
#       each one belongs in the tests as a fixture.
# Without clang and libFuzzer the run is skipped with a note (status 0): the normal build
# never needs them.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
seconds=600
jobs=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) ci=1 ;;
    --time) seconds="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

fuzzer_lib=$(clang -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)
if ! command -v clang++ >/dev/null || [ ! -f "$fuzzer_lib" ]; then
  echo "fuzz: skipped, clang with libFuzzer is not installed (scripts/install-deps.sh installs it)"
  exit 0
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${KW_BUILD_JOBS:-6}"

[ ${#targets[@]} -eq 0 ] && targets=(fuzz_content fuzz_json fuzz_store fuzz_scenario fuzz_config fuzz_image fuzz_sound fuzz_server_body fuzz_server_reply fuzz_server_request fuzz_video)

# Seeds per target: files of the shipped content and of the test fixtures.
seeds() {
  case "$1" in
    fuzz_content) find content tests/fixtures/content tests/fixtures/game -name '*.json' ;;
    fuzz_json) find content/Scenes content/I18n fuzz/seeds -name '*.json' ;;
    fuzz_config) echo content/QVConfigData.json; echo tests/fixtures/game/Config.json ;;
    fuzz_scenario) find fuzz/seeds/scenario -type f ;;
    fuzz_store) find fuzz/seeds/store -type f ;;
    fuzz_image) find content tests/fixtures -name '*.png' ;;
    fuzz_sound) find content tests/fixtures \( -name '*.wav' -o -name '*.ogg' \) ;;
    fuzz_server_body) find fuzz/seeds/server_body -type f ;;
    fuzz_server_reply) find fuzz/seeds/server_reply -type f ;;
    fuzz_server_request) find fuzz/seeds/server_request -type f ;;
    fuzz_video) find fuzz/seeds/video tests/fixtures/fuzz -name '*.mp4' ;;
  esac
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
summary=()
for t in "${targets[@]}"; do
  exe="build-fuzz/fuzz/$t"
  crashes="build-fuzz/crashes/$t"
  mkdir -p "$crashes"
  if [ $ci -eq 1 ]; then
    corpus=$(mktemp -d)
    runs=(-runs="${KW_FUZZ_CI_RUNS:-4000}" -max_total_time=60)
  else
    corpus="build-fuzz/corpus/$t"
    runs=(-max_total_time="$seconds")
    [ "$jobs" -gt 1 ] && runs+=(-fork="$jobs")
  fi
  mkdir -p "$corpus"
  while IFS= read -r f; do cp "$f" "$corpus/seed-$(echo "$f" | tr '/' '_')"; done < <(seeds "$t")
  log="build-fuzz/$t.log"
  echo "fuzz: $t"
  if ! "$exe" "${runs[@]}" -max_len=262144 -timeout=20 -rss_limit_mb=1024 -malloc_limit_mb=256 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1; then
    status=1
    echo "fuzz: $t FAILED, see $log and $crashes/"
    tail -30 "$log"
  fi
  [ $ci -eq 1 ] && rm -rf "$corpus"
  # The last status line carries the coverage: "#N DONE cov: C ft: F corp: U/S ...".
  last=$(grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$log" | tail -1 || true)
  execs=${last%%[[:space:]]*}
  execs=${execs%:}
  cov=$(sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/\1 edges, \2 features, \3 inputs in the corpus/' <<<"$last")
  summary+=("$t: ${execs#\#} executions, $cov")
done
printf 'fuzz: %s\n' "${summary[@]}"
exit $status
