#!/usr/bin/env bash
# Runs the benchmarks in an optimised build and prints each result beside its yardstick as a
# ratio. Not part of the test suite. Usage: bash bench/run.sh [runs]
# QUILORA_BENCH_SECOES=a,b runs only those parts (default: all): inicio, monitor, comanda, trama,
# ocioso, tela, espera, ciclo, soak.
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

export QUILORA_EXECUCAO_TESTE=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without a display, a screen of a common point-of-sale size (offscreen's own is 800x600, smaller
# than the window's minimum), the same for quilora and its yardsticks.
cat >"$work/tela.json" <<'JSON'
{"screens": [{"name": "tela", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96,
  "logicalBaseDpi": 96, "dpr": 1}]}
JSON
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen:configfile=$work/tela.json}"
# The settings database of the start-up runs, never the user's own data folder.
export QUILORA_DADOS="$work/dados"

# Whether part $1 is to run.
secao() { [ -z "${QUILORA_BENCH_SECOES:-}" ] || [[ ",$QUILORA_BENCH_SECOES," == *",$1,"* ]]; }
mediana() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
razao() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", (b > 0 ? a/b : 0)}'; }
# The value of key=value in a line.
campo() { sed -n "s/.*\b$1=\([0-9-]*\).*/\1/p" <<<"$2"; }

# --- The whole application through its real routes, in data folders set up the way the
# installer leaves them (the pairing and settings screens' own storing code) ---
loja="$work/loja-teste"
QUILORA_DADOS="$loja" "$bin/bench/bench_preparar_dados" loja-teste

# One start of quilora in data folder $1, kept on the weighing screen for $2 ("S" or "A+S": CPU
# time of the S seconds after the first A), then leaving; prints "<ns before exec> <quilora's
# measurement line>". Bounded: quilora gives up by itself 60 s after its limit, timeout later.
rodar_quilora() {
  local t0 out
  t0=$(date +%s%N)
  out=$(cd "$work" && QUILORA_DADOS="$1" QUILORA_BENCH_PESAGEM="$2" \
    timeout "$(awk -v s="$2" 'BEGIN{split(s, p, "+"); print int(p[1] + p[2]) + 90}')" \
    "$bin/src/quilora" 2>/dev/null || true)
  echo "$t0 $out"
}
# One start of the minimal window ($1: --texto for one line of text): prints "<ns before exec>
# <its line>".
rodar_minima() {
  local t0 out
  t0=$(date +%s%N)
  out=$(cd "$work" && timeout 30 "$bin/bench/bench_janela_minima" "$@" 2>/dev/null || true)
  echo "$t0 $out"
}

if secao inicio; then
# --- Start-up to the first screen and to the weighing screen of the test store, and resident
# memory once weighing (2.5 s on it: the first simulated plate is shown), beside the minimal
# window's first paint and memory. Starts interleaved, medians over $runs of each.
rodar_quilora "$loja" 2.5 >/dev/null # a first start warms the disk cache for both alike
rodar_minima >/dev/null
: >"$work/q.txt"; : >"$work/m.txt"; : >"$work/mt.txt"
for _ in $(seq "$runs"); do
  rodar_quilora "$loja" 2.5 >>"$work/q.txt"
  rodar_minima >>"$work/m.txt"
  rodar_minima --texto >>"$work/mt.txt"
done
# Milliseconds from exec to each mark; the designed pauses (300 ms before full screen, 2 s of
# "Verificando vinculação...") as they really lasted are left out of the weighing screen's.
awk '{t0=$1; for (i=2; i<=NF; i++) {split($i, kv, "="); v[kv[1]]=kv[2]}
      if (v["pesagem_ns"] > 0) printf "%.1f %.1f %d %d %d\n", (v["splash_ns"]-t0)/1e6,
        (v["pesagem_ns"]-t0)/1e6 - v["pausas_ms"], v["rss_kb"], v["pausas_ms"], v["cpu_ms"]}' \
  "$work/q.txt" >"$work/q.col"
for m in m mt; do
  awk '{t0=$1; for (i=2; i<=NF; i++) {split($i, kv, "="); v[kv[1]]=kv[2]}
        if (v["pintura_ns"] > 0) printf "%.1f %d\n", (v["pintura_ns"]-t0)/1e6, v["rss_kb"]}' \
    "$work/$m.txt" >"$work/$m.col"
done
if [ "$(wc -l <"$work/q.col")" -lt "$runs" ] || [ "$(wc -l <"$work/m.col")" -lt "$runs" ]; then
  echo "startup benchmark failed: $(grep -vc pesagem_ns "$work/q.txt") starts did not reach the weighing screen"
else
  q_splash=$(cut -d' ' -f1 "$work/q.col" | mediana); q_pes=$(cut -d' ' -f2 "$work/q.col" | mediana)
  q_kb=$(cut -d' ' -f3 "$work/q.col" | mediana); q_pausas=$(cut -d' ' -f4 "$work/q.col" | mediana)
  m_ms=$(cut -d' ' -f1 "$work/m.col" | mediana); m_kb=$(cut -d' ' -f2 "$work/m.col" | mediana)
  mt_ms=$(cut -d' ' -f1 "$work/mt.col" | mediana); mt_kb=$(cut -d' ' -f2 "$work/mt.col" | mediana)
  # Every screen of quilora has text, so the window with one line of text is the floor: its
  # first paint reads the font database, as any screen with text must.
  echo "startup to the first screen (splash painted): quilora ${q_splash} ms, the minimal window with one line of text ${mt_ms} ms, ratio $(razao "$q_splash" "$mt_ms") (goal: none, not interactive)"
  echo "startup to the weighing screen of the test store, designed pauses left out (${q_pausas} ms measured apart): quilora ${q_pes} ms, the window with text ${mt_ms} ms, ratio $(razao "$q_pes" "$mt_ms") (goal <= 1.15)"
  echo "memory once weighing in the test store: quilora ${q_kb} KiB, the window with text ${mt_kb} KiB, ratio $(razao "$q_kb" "$mt_kb") (goal <= 1.2)"
  # Context: the bare window draws no text, so it never reads the font database.
  echo "  the minimal window without text: first paint ${m_ms} ms, memory ${m_kb} KiB; quilora's first screen $(razao "$q_splash" "$m_ms"), its weighing screen $(razao "$q_pes" "$m_ms"), its memory $(razao "$q_kb" "$m_kb") of it (context)"
fi
fi

# --- CPU of the polling monitor with its stabiliser against a bare 0x05 loop ---
# The simulated scale runs as its own process, so its CPU is not counted. Seconds per side:
# QUILORA_BENCH_MONITOR_SEGUNDOS (default 40), in turns of a quarter each.
if secao monitor; then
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
fi

# --- Building the comanda ticket with its bar code against the printer's own print time ---
if secao comanda; then
"$bin/bench/bench_comanda_ticket" "${QUILORA_BENCH_COMANDA_REPETICOES:-300}" \
  || echo "comanda ticket benchmark failed"
fi

# --- Sending services to the local management database: the back-end against bare libpqxx ---
# Services per run: QUILORA_BENCH_TRAMA_ENVIOS (default 200), split among the senders.
if secao trama; then
"$bin/bench/bench_trama_envio" "${QUILORA_BENCH_TRAMA_ENVIOS:-200}" || echo "trama benchmark failed"
fi

# --- The whole application on its weighing screen for a while, beside its yardstick run at the
# same time (the same machine load for each); CPU time over the same seconds on each side, once
# the screen has settled (its first 5 s, loading included, are not counted on either side).
# Seconds per run: QUILORA_BENCH_PESAGEM_SEGUNDOS (default 60).
pesagem_s="${QUILORA_BENCH_PESAGEM_SEGUNDOS:-60}"
assentar_s=5

# Idle: a station paired with the local management system (the test PostgreSQL server) whose
# scale, a simulator on a pseudo-terminal, reports an empty scale; the yardstick is a bare loop
# polling its own simulator the same way beside the minimal window. (The test store never reads
# the scale: it simulates a plate every 4 s, measured below.)
# The tables are rebuilt under the lock the tests take for the same work.
preparar_loja_trama() {
  PGPASSWORD="$QUILORA_PG_TESTE_SENHA" /usr/lib/postgresql/15/bin/psql -h "$QUILORA_PG_TESTE_HOST" \
    -p "$QUILORA_PG_TESTE_PORTA" -U postgres -d OrnaDB -q -v ON_ERROR_STOP=1 \
    -c 'SELECT pg_advisory_lock(5432915)' -f tests/support/trama_esquema.sql \
    -f bench/trama_loja.sql -c 'SELECT pg_advisory_unlock(5432915)' >/dev/null 2>&1
}
iniciar_simulador() { # $1: link path, then the simulator's options; a file descriptor keeps its standard input open
  local link=$1
  shift
  mkfifo "$link.in"
  "$bin/tools/simulador_balanca/quilora-simulador-balanca" --link "$link" "$@" <"$link.in" >"$link.out" &
}
if secao ocioso; then
preparar_loja_trama
iniciar_simulador "$work/balanca-q"; sim_q=$!; exec 8>"$work/balanca-q.in"
iniciar_simulador "$work/balanca-m"; sim_m=$!; exec 7>"$work/balanca-m.in"
iniciar_simulador "$work/balanca-r"; sim_r=$!; exec 5>"$work/balanca-r.in"
for _ in $(seq 50); do [ -s "$work/balanca-q.out" ] && [ -s "$work/balanca-m.out" ] && [ -s "$work/balanca-r.out" ] && break; sleep 0.1; done
trama="$work/trama"
QUILORA_DADOS="$trama" "$bin/bench/bench_preparar_dados" trama --host "$QUILORA_PG_TESTE_HOST" \
  --porta "$QUILORA_PG_TESTE_PORTA" --balanca "$work/balanca-q"
(cd "$work" && timeout $((assentar_s + pesagem_s + 30)) "$bin/bench/bench_janela_textos" --segundos "$pesagem_s" \
  --assentar "$assentar_s" --porta "$work/balanca-m" >"$work/om.txt" 2>&1) &
om_pid=$!
# The stored settings' stabilisation is "Rápida", whose monitor asks every 100 ms: its yardstick
# asks as often, at the same time (the machine has cores enough for the three).
(cd "$work" && timeout $((assentar_s + pesagem_s + 30)) "$bin/bench/bench_janela_textos" --segundos "$pesagem_s" \
  --assentar "$assentar_s" --porta "$work/balanca-r" --rapida >"$work/or.txt" 2>&1) &
or_pid=$!
oq=$(rodar_quilora "$trama" "$assentar_s+$pesagem_s")
wait "$om_pid" "$or_pid" || true
echo sair >&8; echo sair >&7; echo sair >&5; exec 8>&- 7>&- 5>&-
wait "$sim_q" "$sim_m" "$sim_r" || true
oq_cpu=$(campo cpu_ms "$oq"); om_cpu=$(campo cpu_ms "$(cat "$work/om.txt")"); or_cpu=$(campo cpu_ms "$(cat "$work/or.txt")")
if [ -n "$oq_cpu" ] && [ -n "$om_cpu" ] && [ -n "$or_cpu" ]; then
  echo "idle ${pesagem_s} s (empty scale polled, local management system, \"Rápida\"): CPU quilora ${oq_cpu} ms, bare loop polling as often (100 ms) + minimal window ${or_cpu} ms ($(campo respostas "$(cat "$work/or.txt")") answers), ratio $(razao "$oq_cpu" "$or_cpu") (goal <= 1.2)"
  echo "  against the bare loop at the old cadence (500 ms) + minimal window ${om_cpu} ms ($(campo respostas "$(cat "$work/om.txt")") answers): ratio $(razao "$oq_cpu" "$om_cpu")"
else
  echo "idle benchmark failed: quilora '$oq', yardsticks '$(cat "$work/or.txt")', '$(cat "$work/om.txt")'"
fi
fi

# The weighing screen of the test store (a simulated plate every 4 s); the yardstick shows the
# same texts at the same sizes, changed as often.
if secao tela; then
(cd "$work" && timeout $((assentar_s + pesagem_s + 30)) "$bin/bench/bench_janela_textos" --segundos "$pesagem_s" \
  --assentar "$assentar_s" >"$work/pm.txt" 2>&1) &
pm_pid=$!
pq=$(rodar_quilora "$loja" "$assentar_s+$pesagem_s")
wait "$pm_pid" || true
pq_cpu=$(campo cpu_ms "$pq"); pq_kb=$(campo rss_kb "$pq"); pm_cpu=$(campo cpu_ms "$(cat "$work/pm.txt")")
if [ -n "$pq_cpu" ] && [ -n "$pm_cpu" ]; then
  echo "weighing screen ${pesagem_s} s (test store): CPU quilora ${pq_cpu} ms, minimal window with the same texts changing as often ${pm_cpu} ms, ratio $(razao "$pq_cpu" "$pm_cpu") (goal <= 1.0)"
  if [ -n "${mt_kb:-}" ]; then
    echo "weighing screen ${pesagem_s} s (test store): memory quilora ${pq_kb} KiB, the window with one line of text ${mt_kb} KiB, ratio $(razao "$pq_kb" "$mt_kb") (goal <= 1.2); the minimal window without text ${m_kb} KiB, ratio $(razao "$pq_kb" "$m_kb") (context)"
  fi
else
  echo "weighing screen benchmark failed: quilora '$pq', yardstick '$(cat "$work/pm.txt")'"
fi
fi

# --- The customer's wait, measured from outside on a real polled scale: plate at rest to its
# price painted, plate lifted to the screen ready for the next one ---
# A station paired with the local management system (plates really sold, printed comandas on the
# mock printer) with the scale's settings as the settings screen stores them, its scale a
# simulator on a pseudo-terminal that prints the monotonic moment its answers change; quilora's
# time marks give its paints on the same clock. Each plate moves 0.4 s, rests 2.5 s (stable,
# priced, sold, "Retire o prato"), then the scale stays empty 1.5 s.
# Plates: QUILORA_BENCH_ESPERA_PRATOS (default 50).
if secao espera; then
pratos="${QUILORA_BENCH_ESPERA_PRATOS:-50}"
preparar_loja_trama
iniciar_simulador "$work/balanca-e" --mudancas; sim_e=$!; exec 6>"$work/balanca-e.in"
for _ in $(seq 50); do [ -s "$work/balanca-e.out" ] && break; sleep 0.1; done
espera="$work/espera"
QUILORA_DADOS="$espera" "$bin/bench/bench_preparar_dados" trama --host "$QUILORA_PG_TESTE_HOST" \
  --porta "$QUILORA_PG_TESTE_PORTA" --balanca "$work/balanca-e"
# The floor: one request byte and a Toledo answer (STX, five characters, ETX) at the stored line
# speed, start bit, data bits, parity bit and stop bits each, plus the wait the monitor makes
# before it reads the answer (the stored Sleep).
read -r baud bits paridade parada sleep_ms estabilizacao < <(sqlite3 -separator ' ' \
  "$espera/databases/quilora.db" 'SELECT baud_rate, bits, parity, stop_bits, sleep, estabilizacao FROM balanca_config')
piso_ms=$(awk -v b="$baud" -v d="$bits" -v p="$paridade" -v s="$parada" -v z="$sleep_ms" 'BEGIN{
  bitsByte = 1 + d + (p != 0) + (s == 3 ? 1.5 : s); printf "%.1f", 8 * bitsByte / b * 1000 + z}')
# Settled first, then the plates, then a little while before quilora leaves and writes its marks.
espera_s=$(awk -v n="$pratos" 'BEGIN{print int(n * 4.4) + 3}')
(cd "$work" && QUILORA_DADOS="$espera" QUILORA_BENCH_MARCAS="$work/espera-marcas.txt" \
  QUILORA_BENCH_FROTA="$work/espera-vendas.log" QUILORA_BENCH_PESAGEM="$assentar_s+$espera_s" \
  timeout $((assentar_s + espera_s + 90)) "$bin/src/quilora" >"$work/espera-q.txt" 2>&1) &
eq_pid=$!
for _ in $(seq 300); do grep -q '^pronta' "$work/espera-vendas.log" 2>/dev/null && break; sleep 0.1; done
sleep "$assentar_s"
for i in $(seq "$pratos"); do
  echo instavel >&6
  sleep 0.4
  # A different weight each plate (150 to 949 g), so each one's first answer is told apart.
  printf 'peso 0.%03d\n' $((150 + (i * 373) % 800)) >&6
  sleep 2.5
  echo vazio >&6
  sleep 1.5
done
wait "$eq_pid" || true
echo sair >&6; exec 6>&-
wait "$sim_e" || true
# Each plate: the first answer with its weight, then the first paint showing that weight (and its
# price); each lift: the first empty answer after a plate, then the first paint of the ready
# screen. Milliseconds, one line per plate: "preço <ms>" and "pronta <ms>".
{ sed -n 's/^resposta \([0-9]*\) \(.*\)/\1 R \2/p' "$work/balanca-e.out"
  awk '$1 == "T" || $1 == "C" {print $2, $1, $3}' "$work/espera-marcas.txt" 2>/dev/null; } |
  sort -n -k1,1 | awk '
    $2 == "R" && $3 ~ /^[0-9]+$/ && $3 + 0 > 0 {repouso = $1; gramas = $3 + 0; pintado = 0; prato = 1}
    $2 == "R" && $3 ~ /^[0-9]+$/ && $3 + 0 == 0 && prato {vazio = $1; prato = 0; pronto = 0; repouso = 0}
    $2 == "T" && repouso && !pintado && ($3 * 1000 - gramas) ^ 2 < 1e-6 {
      printf "preço %.1f\n", ($1 - repouso) / 1e6; pintado = 1}
    $2 == "C" && vazio && !pronto {printf "pronta %.1f\n", ($1 - vazio) / 1e6; pronto = 1; vazio = 0}' \
  >"$work/espera.txt"
vendidos=$(grep -c '^enviado' "$work/espera-vendas.log" 2>/dev/null || true)
n_preco=$(grep -c '^preço' "$work/espera.txt" || true); n_pronta=$(grep -c '^pronta' "$work/espera.txt" || true)
if [ "$n_preco" -lt "$pratos" ] || [ "$n_pronta" -lt "$pratos" ]; then
  echo "customer's wait benchmark failed: $n_preco plates priced and $n_pronta lifts seen of $pratos ($vendidos sold)"
fi
if [ "$n_preco" -gt 0 ] && [ "$n_pronta" -gt 0 ]; then
  p_med=$(awk '$1 == "preço" {print $2}' "$work/espera.txt" | mediana)
  p_max=$(awk '$1 == "preço" {print $2}' "$work/espera.txt" | sort -n | tail -1)
  r_med=$(awk '$1 == "pronta" {print $2}' "$work/espera.txt" | mediana)
  r_max=$(awk '$1 == "pronta" {print $2}' "$work/espera.txt" | sort -n | tail -1)
  echo "customer's wait, $n_preco plates on a polled scale at its stored settings (Toledo, $baud baud, $bits data bits, parity $paridade, stop bits $parada, Sleep $sleep_ms ms, stabilisation $estabilizacao), $vendidos sold to the local management system; floor: one request and its answer ${piso_ms} ms"
  echo "  plate at rest to its price painted: median ${p_med} ms (goal <= 800), worst ${p_max} ms (goal <= 1200); $(razao "$p_med" "$piso_ms") and $(razao "$p_max" "$piso_ms") times the floor"
  echo "  plate lifted to the screen ready for the next: median ${r_med} ms, worst ${r_max} ms (goal <= 600); $(razao "$r_med" "$piso_ms") and $(razao "$r_max" "$piso_ms") times the floor"
fi
fi

# --- Whole weighings: the answer time and the cost of one weighing ---
# The weighing route with the scale simulator and the local management database, at an
# accelerated pace; each weighing is followed by the same steps done bare.
# Weighings: QUILORA_BENCH_PESAGENS (default 300).
if secao ciclo; then
"$bin/bench/bench_pesagem_ciclo" --simulador "$bin/tools/simulador_balanca/quilora-simulador-balanca" \
  --pesagens "${QUILORA_BENCH_PESAGENS:-300}" 2> >(grep -v -e '^QStandardPaths' -e 'propagateSizeHints' >&2) \
  || echo "weighing cycle benchmark failed"
fi

# --- All day: thousands of the test store's weighings in a row ---
# Weighings: QUILORA_BENCH_SOAK_PESAGENS (default 5000).
if secao soak; then
"$bin/bench/bench_pesagem_ciclo" --loja-teste --pesagens "${QUILORA_BENCH_SOAK_PESAGENS:-5000}" \
  2> >(grep -v -e '^QStandardPaths' -e 'propagateSizeHints' >&2) \
  || echo "soak benchmark failed"
fi
