#!/usr/bin/env bash
# Pigmenta's set-up script for Debian 12.
#   ./dev.sh run    install what is missing, build, start the window
#   ./dev.sh test   install what is missing, build, run every test (and each
#                   fuzz target for a few seconds)
#   ./dev.sh bench  install what is missing, build, run the benchmarks
#   ./dev.sh fuzz [SECONDS]
#                   install what is missing, build the fuzz targets with clang's
#                   libFuzzer and run each for SECONDS (60 by default)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake make libgtest-dev qt6-base-dev qt6-qpa-plugins libqt6opengl6-dev libgl-dev
          nlohmann-json3-dev xvfb xauth libgl1-mesa-dri fonts-dejavu-core
          qt6-tools-dev qt6-l10n-tools clang-16 libclang-rt-16-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# The benchmarks are built only when asked for: the tests do not need them.
build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIGMENTA_BENCH="${1:-OFF}"
  cmake --build build -j "$(nproc)"
}

# The core and command-line tests (and the fuzz replays) once more, built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
sanitized_tests() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
        -DPIGMENTA_WINDOW=OFF -DPIGMENTA_BENCH=OFF -DPIGMENTA_SANITIZE=ON
  cmake --build build-asan -j "$(nproc)"
  ctest --test-dir build-asan --output-on-failure -j 2
}

# Fuzz targets with libFuzzer, one at a time, each for the given seconds. The
# corpus starts from the seeds in tests/fuzz/seeds and, for the G-code
# targets, cuts of the fixtures (their start, middle and end, 4 KB each).
fuzz() {
  local seconds="${1:-60}" failed=0
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
        -DPIGMENTA_WINDOW=OFF -DPIGMENTA_BENCH=OFF -DPIGMENTA_FUZZ=ON
  local targets=(reader save plan numbers)
  cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
  mkdir -p build-fuzz/artifacts
  for t in "${targets[@]}"; do
    local corpus="build-fuzz/corpus/$t"
    mkdir -p "$corpus"
    cp -n tests/fuzz/seeds/"$t"/* "$corpus"/
    if [ "$t" = reader ] || [ "$t" = save ] && [ -d ../shared/fixtures ]; then
      for f in ../shared/fixtures/*.gcode; do
        local name size
        name=$(basename "$f" .gcode)
        size=$(stat -c %s "$f")
        head -c 4096 "$f" > "$corpus/$name.start"
        dd if="$f" of="$corpus/$name.middle" bs=4096 skip=$((size / 8192)) count=1 status=none
        tail -c 4096 "$f" > "$corpus/$name.end"
      done
    fi
    echo "== fuzz_$t for $seconds s"
    "./build-fuzz/fuzz_$t" "$corpus" -dict=tests/fuzz/gcode.dict -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$t"- \
      > "build-fuzz/fuzz_$t.log" 2>&1 || { failed=1; echo "fuzz_$t FAILED: see build-fuzz/fuzz_$t.log"; }
    grep -E '^(stat::|INFO: (Loaded|seed corpus)|#[0-9]+ *DONE)|^==[0-9]+==ERROR' "build-fuzz/fuzz_$t.log" || true
  done
  return "$failed"
}

# Window tests need a display; give them a virtual one where there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

case "${1:-}" in
  run)   install_missing; build; exec ./build/pigmenta ;;
  test)  install_missing; build; with_display ctest --test-dir build --output-on-failure -j 2
         sanitized_tests
         # A short run: the clang build of the targets keeps working.
         fuzz 5 ;;
  fuzz)  install_missing; fuzz "${2:-60}" ;;
  bench) install_missing; build ON
         for b in build/bench_*; do
           if [ -f "$b" ] && [ -x "$b" ]; then with_display "$b"; fi
         done ;;
  *)     echo "usage: $0 run|test|bench|fuzz [SECONDS]" >&2; exit 2 ;;
esac
