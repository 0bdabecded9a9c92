#!/usr/bin/env bash
# Runs the benchmarks in an optimised build and prints each result beside its yardstick as a
# ratio. Not part of the test suite. Usage: bash bench/run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs="${1:-15}"

bash scripts/install-deps.sh
# The PostgreSQL server of the local management back-end benchmark.
source scripts/start-postgres.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Relative paths in the cache keys let another clone of the project reuse the cache.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
cmake --preset bench >/dev/null
cmake --build --preset bench
bin="$root/build/bench"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QUILORA_EXECUCAO_TESTE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The settings database of the start-up runs, never the user's own data folder.
export QUILORA_DADOS="$work/dados"

# One start: prints "<milliseconds> <resident KiB>".
medir() {
  local t0 t1 out
  t0=$(date +%s%N)
  out=$(cd "$work" && QUILORA_BENCH_SAIR_AO_EXIBIR=1 "$@")
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000000 )) ${out#rss_kb=}"
}

mediana() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# --- Start-up to the first shown screen, and resident memory once shown ---
medir "$bin/src/quilora" >/dev/null   # creates the settings database once
medir "$bin/bench/bench_janela_minima" >/dev/null
: >"$work/q.txt"; : >"$work/m.txt"
for _ in $(seq "$runs"); do
  medir "$bin/src/quilora" >>"$work/q.txt"
  medir "$bin/bench/bench_janela_minima" >>"$work/m.txt"
done
q_ms=$(cut -d' ' -f1 "$work/q.txt" | mediana); m_ms=$(cut -d' ' -f1 "$work/m.txt" | mediana)
q_kb=$(cut -d' ' -f2 "$work/q.txt" | mediana); m_kb=$(cut -d' ' -f2 "$work/m.txt" | mediana)
echo "startup: quilora ${q_ms} ms, minimal window ${m_ms} ms, ratio $(awk -v a="$q_ms" -v b="$m_ms" 'BEGIN{printf "%.2f", a/b}') (goal <= 1.5)"
echo "memory:  quilora ${q_kb} KiB, minimal window ${m_kb} KiB, ratio $(awk -v a="$q_kb" -v b="$m_kb" 'BEGIN{printf "%.2f", a/b}') (goal <= 1.5)"

# --- CPU of the polling monitor with its stabiliser against a bare 0x05 loop ---
# The simulated scale runs as its own process, so its CPU is not counted. Seconds per side:
# QUILORA_BENCH_MONITOR_SEGUNDOS (default 40), in turns of a quarter each.
mkfifo "$work/simulador.in"
"$bin/tools/simulador_balanca/quilora-simulador-balanca" --peso 0.350 --link "$work/balanca" \
  <"$work/simulador.in" >"$work/simulador.out" &
sim_pid=$!
exec 9>"$work/simulador.in"
for _ in $(seq 50); do [ -s "$work/simulador.out" ] && break; sleep 0.1; done
"$bin/bench/bench_monitor_cpu" --porta "$work/balanca" --segundos "${QUILORA_BENCH_MONITOR_SEGUNDOS:-40}" \
  || echo "monitor benchmark failed"
echo sair >&9
exec 9>&-
wait "$sim_pid" || true

# --- Building the comanda ticket with its bar code against the printer's own print time ---
"$bin/bench/bench_comanda_ticket" "${QUILORA_BENCH_COMANDA_REPETICOES:-300}" \
  || echo "comanda ticket benchmark failed"

# --- Sending services to the local management database: the back-end against bare libpqxx ---
# Services per run: QUILORA_BENCH_TRAMA_ENVIOS (default 200), split among the senders.
"$bin/bench/bench_trama_envio" "${QUILORA_BENCH_TRAMA_ENVIOS:-200}" || echo "trama benchmark failed"

# --- The weighing screen in the test store against the minimal window, both shown as long ---
# Seconds per side: QUILORA_BENCH_PESAGEM_SEGUNDOS (default 60).
pesagem_s="${QUILORA_BENCH_PESAGEM_SEGUNDOS:-60}"
medir_tela() { (cd "$work" && "$@" --segundos "$pesagem_s") | tail -n 1; }
# Both sides run at the same time: the same machine load for each.
medir_tela "$bin/bench/bench_pesagem_page" >"$work/pp.txt" &
pp_pid=$!
medir_tela "$bin/bench/bench_pesagem_janela_minima" >"$work/pm.txt"
if wait "$pp_pid"; then
  campo() { sed -n "s/.*$1=\([0-9]*\).*/\1/p" "$2"; }
  p_kb=$(campo rss_kb "$work/pp.txt"); m_kb=$(campo rss_kb "$work/pm.txt")
  p_cpu=$(campo cpu_ms "$work/pp.txt"); m_cpu=$(campo cpu_ms "$work/pm.txt")
  echo "weighing screen ${pesagem_s} s: memory ${p_kb} KiB vs minimal window ${m_kb} KiB, ratio $(awk -v a="$p_kb" -v b="$m_kb" 'BEGIN{printf "%.2f", a/b}') (goal <= 1.6)"
  echo "weighing screen ${pesagem_s} s: CPU ${p_cpu} ms vs minimal window ${m_cpu} ms, ratio $(awk -v a="$p_cpu" -v b="$m_cpu" 'BEGIN{printf "%.2f", (b > 0 ? a/b : 0)}') (goal <= 3)"
else
  echo "weighing screen benchmark failed"
fi

# --- Whole weighings: the answer time and the cost of one weighing ---
# The weighing route with the scale simulator and the local management database, at an
# accelerated pace; each weighing is followed by the same steps done bare.
# Weighings: QUILORA_BENCH_PESAGENS (default 300).
"$bin/bench/bench_pesagem_ciclo" --simulador "$bin/tools/simulador_balanca/quilora-simulador-balanca" \
  --pesagens "${QUILORA_BENCH_PESAGENS:-300}" 2> >(grep -v -e '^QStandardPaths' -e 'propagateSizeHints' >&2) \
  || echo "weighing cycle benchmark failed"

# --- All day: thousands of the test store's weighings in a row ---
# Weighings: QUILORA_BENCH_SOAK_PESAGENS (default 5000).
"$bin/bench/bench_pesagem_ciclo" --loja-teste --pesagens "${QUILORA_BENCH_SOAK_PESAGENS:-5000}" \
  2> >(grep -v -e '^QStandardPaths' -e 'propagateSizeHints' >&2) \
  || echo "soak benchmark failed"
