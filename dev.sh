#!/usr/bin/env bash
# Pigmenta's set-up script for Debian 12.
#   ./dev.sh run    install what is missing, build, start the window
#   ./dev.sh test   install what is missing, build, run every test
#   ./dev.sh bench  install what is missing, build, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(g++ cmake make libgtest-dev qt6-base-dev qt6-qpa-plugins libqt6opengl6-dev libgl-dev
          nlohmann-json3-dev xvfb xauth libgl1-mesa-dri fonts-dejavu-core
          qt6-tools-dev qt6-l10n-tools)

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

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j "$(nproc)"
}

# Window tests need a display; give them a virtual one where there is none.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

case "${1:-}" in
  run)   install_missing; build; exec ./build/pigmenta ;;
  test)  install_missing; build; with_display ctest --test-dir build --output-on-failure -j 2 ;;
  bench) install_missing; build
         for b in build/bench_*; do
           if [ -f "$b" ] && [ -x "$b" ]; then with_display "$b"; fi
         done ;;
  *)     echo "usage: $0 run|test|bench" >&2; exit 2 ;;
esac
