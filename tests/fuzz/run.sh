#!/bin/sh
# Builds the scale answer parser fuzz target with clang and libFuzzer and runs it briefly from
# the seed answers. Exits non-zero on a crash, a hang or a build failure.
# Usage: tests/fuzz/run.sh [seconds]   (default 20)
set -eu

raiz=$(cd "$(dirname "$0")/../.." && pwd)
saida=${QUILORA_FUZZ_DIR:-"$raiz/build/fuzz"}
segundos=${1:-20}
cxx=${CXX_FUZZ:-clang++-19}
command -v "$cxx" >/dev/null 2>&1 || cxx=clang++

mkdir -p "$saida/corpus"
cp "$raiz"/tests/fuzz/seeds/* "$saida/corpus/"

# Qt's headers want position-independent code.
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$raiz/src/packages" $(pkg-config --cflags Qt6Core Qt6Network) \
    "$raiz/tests/fuzz/fuzz_layout_leitura.cpp" \
    "$raiz/src/packages/scale/layout_leitura.cpp" \
    "$raiz/src/packages/scale/balanca_exception.cpp" \
    "$raiz/src/packages/utils/app_exception.cpp" \
    "$raiz/src/packages/utils/erro_sistema.cpp" \
    $(pkg-config --libs Qt6Core Qt6Network) \
    -o "$saida/fuzz_layout_leitura"

cd "$saida"
ASAN_OPTIONS=detect_leaks=0 ./fuzz_layout_leitura -max_total_time="$segundos" -timeout=2 \
    -max_len=4096 corpus
