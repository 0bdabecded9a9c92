#!/usr/bin/env bash
# A store with many stations on one management server: N real quilora processes (offscreen, each
# with its own data folder set up through the pairing and settings screens' storing code and its
# own scale simulator on a pseudo-terminal, plates put on at random moments) selling against one
# PostgreSQL server for the given minutes. Even stations read reusable comandas from one shared
# pool, so several charge the same comanda at once (a card reader types them in through each
# station's local keyboard); odd ones print comandas on loopback network printers. Then checks the
# database against what each station showed as sent and prints the figures. Not part of the test
# suite; ends by itself.
# Usage: bash bench/frota.sh [estações (50)] [minutos (5)]
# QUILORA_FROTA_MANTER=1 keeps the stations' folders and logs (the path is printed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
estacoes="${1:-50}"
minutos="${2:-5}"
if ! [[ "$estacoes" =~ ^[1-9][0-9]*$ && "$minutos" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "uso: bash bench/frota.sh [estações] [minutos]" >&2
  exit 2
fi

bash scripts/install-deps.sh >/dev/null
# A server of its own, with durable commits as a store's, so the test server's fixtures and the
# suite's lock stay apart.
export QUILORA_PG_TESTE_PORTA="${QUILORA_FROTA_PG_PORTA:-54341}"
export QUILORA_PG_TESTE_DIR="/tmp/quilora-frota-pg-$QUILORA_PG_TESTE_PORTA"
export QUILORA_PG_DURAVEL=1
source scripts/start-postgres.sh >/dev/null
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin="$root/build/bench"
pgbin=/usr/lib/postgresql/15/bin
psql_frota() {
  PGOPTIONS='-c client_min_messages=warning' PGPASSWORD="$QUILORA_PG_TESTE_SENHA" "$pgbin/psql" -h "$QUILORA_PG_TESTE_HOST" \
    -p "$QUILORA_PG_TESTE_PORTA" -U postgres -d OrnaDB -v ON_ERROR_STOP=1 -qtA "$@"
}

work=$(mktemp -d /tmp/quilora-frota.XXXXXX)
pids=()
encerrar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "${QUILORA_FROTA_MANTER:-0}" = 1 ]; then
    echo "frota: registros das estações mantidos em $work"
  else
    rm -rf "$work"
  fi
}
trap encerrar EXIT

# The store: its products, settings and pairing, and a comanda pool a fifth the size of the
# stations that read comandas (at least 3), so that several charge one at once.
leitoras=$((estacoes / 2))
pool=$(((leitoras + 4) / 5))
[ "$pool" -ge 3 ] || pool=3
psql_frota -f tests/support/trama_esquema.sql -f bench/trama_loja.sql \
  -c "INSERT INTO comanda (numero) SELECT 100 + g FROM generate_series(1, $pool) g" >/dev/null
# Every lock wait longer than 1 ms is logged with its length once granted, and every login.
psql_frota -c "ALTER SYSTEM SET log_lock_waits = on" -c "ALTER SYSTEM SET deadlock_timeout = '1ms'" \
  -c "ALTER SYSTEM SET log_connections = on" -c "SELECT pg_reload_conf()" >/dev/null
# Each station keeps a connection open: room for all of them and a few more (a store's server
# needs the same), set before the stations start.
conexoes=$((estacoes + 20))
if [ "$(psql_frota -c 'SHOW max_connections')" -lt "$conexoes" ]; then
  psql_frota -c "ALTER SYSTEM SET max_connections = $conexoes" >/dev/null
  dono=$(stat -c %U "$QUILORA_PG_TESTE_DIR/dados")
  como=()
  [ "$(id -un)" = "$dono" ] || como=(runuser -u "$dono" --)
  "${como[@]}" "$pgbin/pg_ctl" -D "$QUILORA_PG_TESTE_DIR/dados" -l "$QUILORA_PG_TESTE_DIR/servidor.log" \
    -w -t 30 restart >/dev/null
fi
logpg="$QUILORA_PG_TESTE_DIR/servidor.log"
linha_log_inicio=$(($(wc -l <"$logpg") + 1))
comandas=$(seq -s, 101 $((100 + pool)))

cat >"$work/tela.json" <<'JSON'
{"screens": [{"name": "tela", "x": 0, "y": 0, "width": 1366, "height": 768, "logicalDpi": 96,
  "logicalBaseDpi": 96, "dpr": 1}]}
JSON
export QT_QPA_PLATFORM="offscreen:configfile=$work/tela.json"
export QUILORA_EXECUCAO_TESTE=1

# The printers first: one per printing station.
mkfifo "$work/impressoras.in"
"$bin/bench/bench_impressoras_loopback" $((estacoes - leitoras)) <"$work/impressoras.in" \
  >"$work/impressoras.out" &
pids+=($!)
exec 3>"$work/impressoras.in"
for _ in $(seq 100); do
  [ "$(grep -c '^porta' "$work/impressoras.out" || true)" -ge $((estacoes - leitoras)) ] && break
  sleep 0.1
done
mapfile -t portas_impressoras < <(sed -n 's/^porta //p' "$work/impressoras.out")

echo "frota: $estacoes estações ($leitoras com comandas reutilizáveis de um grupo de $pool, $((estacoes - leitoras)) imprimindo comandas), $minutos min, servidor $QUILORA_PG_TESTE_HOST:$QUILORA_PG_TESTE_PORTA"
qpids=()
cartoes=()
for i in $(seq "$estacoes"); do
  d="$work/e$i"
  mkdir -p "$d"
  mkfifo "$d/balanca.in"
  "$bin/tools/simulador_balanca/quilora-simulador-balanca" --link "$d/balanca" \
    <"$d/balanca.in" >"$d/balanca.out" 2>&1 &
  pids+=($!)
  eval "exec {fd_$i}>\"$d/balanca.in\""
  extra=()
  teclado=""
  if [ $((i % 2)) -eq 0 ]; then
    extra=(--comanda reutilizavel)
    teclado="$d/teclado"
    cartoes+=("$d/vendas.log" "$teclado")
  else
    extra=(--impressora "127.0.0.1:${portas_impressoras[$(((i - 1) / 2))]}")
  fi
  QUILORA_DADOS="$d/dados" "$bin/bench/bench_preparar_dados" trama --host "$QUILORA_PG_TESTE_HOST" \
    --porta "$QUILORA_PG_TESTE_PORTA" --balanca "$d/balanca" "${extra[@]}"
  (cd "$d" && QUILORA_DADOS="$d/dados" QUILORA_BENCH_FROTA="$d/vendas.log" \
    QUILORA_BENCH_TECLADO="$teclado" exec "$bin/src/quilora" >"$d/saida.log" 2>&1) &
  qpids+=($!)
  pids+=($!)
done
# The customers' cards, passed a moment after each screen asks for one (the printers' input is
# not theirs to hold open).
leitoras_pid=""
if [ "${#cartoes[@]}" -gt 0 ]; then
  "$bin/bench/bench_leitoras_cartao" "$comandas" "${cartoes[@]}" >"$work/leitoras.log" 2>&1 3>&- &
  leitoras_pid=$!
  pids+=($!)
fi

# All on the weighing screen before the first plate.
for _ in $(seq 1200); do
  prontas=$(cat "$work"/e*/vendas.log 2>/dev/null | grep -c '^pronta' || true)
  [ "$prontas" -ge "$estacoes" ] && break
  sleep 0.1
done
if [ "$prontas" -lt "$estacoes" ]; then
  echo "frota: só $prontas de $estacoes estações chegaram à pesagem em 120 s" >&2
  exit 1
fi
sleep 3
rss() { ps -o rss= -p "$(IFS=,; echo "${qpids[*]}")" | sort -n; }
cpu_ticks() { # user+system ticks of the stations, then of the server (ended backends included)
  local t=0 p pg pm
  for p in "${qpids[@]}"; do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  pm=$(head -1 "$QUILORA_PG_TESTE_DIR/dados/postmaster.pid")
  pg=$(awk '{print $14 + $15 + $16 + $17}' "/proc/$pm/stat")
  for p in $(pgrep -P "$pm"); do pg=$((pg + $(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0))); done
  # and the whole machine's busy ticks
  echo "$t $pg $(awk '/^cpu / {print $2 + $3 + $4 + $7 + $8}' /proc/stat)"
}
rss >"$work/rss_inicio"
linha_log_vendas=$(($(wc -l <"$logpg") + 1))
read -r cpu_q0 cpu_pg0 cpu_m0 < <(cpu_ticks)
t_inicio=$(date +%s.%N)

# Each station's customers: an empty scale for 1 to 6 s, the plate moving for 0.4 s, then a
# weight of 150 to 950 g held for 4 to 6 s (stable, comanda, sent, "Retire o prato").
fim=$(awk -v m="$minutos" -v t="$t_inicio" 'BEGIN{printf "%d", t + m * 60}')
for i in $(seq "$estacoes"); do
  fd_var="fd_$i"
  (
    RANDOM=$((i * 7919))
    while [ "$(date +%s)" -lt "$fim" ]; do
      sleep "$((1 + RANDOM % 6)).$((RANDOM % 10))"
      [ "$(date +%s)" -lt "$fim" ] || break
      echo instavel
      sleep 0.4
      printf 'peso 0.%03d\n' $((150 + RANDOM % 801))
      sleep "$((4 + RANDOM % 3)).$((RANDOM % 10))"
      echo vazio
    done
  ) >&"${!fd_var}" &
  pids+=($!)
done
sleep "$(awk -v m="$minutos" 'BEGIN{print m * 60}')"
carga=$(cut -d' ' -f1-3 /proc/loadavg)
# The last plates' sales end: no new line for 8 s (at most 40 s).
anterior=""
parado=0
for _ in $(seq 40); do
  sleep 1
  agora=$(cat "$work"/e*/vendas.log | wc -l)
  if [ "$agora" = "$anterior" ]; then
    parado=$((parado + 1))
    [ "$parado" -ge 8 ] && break
  else
    parado=0
    anterior="$agora"
  fi
done
read -r cpu_q1 cpu_pg1 cpu_m1 < <(cpu_ticks)
t_fim=$(date +%s.%N)
rss >"$work/rss_fim"
logins=$(tail -n +"$linha_log_vendas" "$logpg" | grep -c 'connection authorized:.*application_name=Quilora' || true)
for p in "${qpids[@]}" $leitoras_pid; do kill -TERM "$p" 2>/dev/null || true; done
for i in $(seq "$estacoes"); do fd_var="fd_$i"; echo sair >&"${!fd_var}" || true; done
exec 3>&-
for _ in $(seq 50); do grep -q '^tickets' "$work/impressoras.out" && break; sleep 0.1; done
tickets=$(awk '/^tickets/ {s += $3} END {print s + 0}' "$work/impressoras.out")

# --- Checks: the database against what the stations showed ---
falhou=0
# "<comanda or -> <id_produto> <qtd>" of every sale shown as sent, and of every item stored.
cat "$work"/e*/vendas.log | awk '$1 == "enviado" {print $5, $6, $7}' | LC_ALL=C sort >"$work/mostradas"
psql_frota -F' ' -c "SELECT coalesce(c.numero::text, '-'), i.id_produto, round(i.qtd, 3)
  FROM atendimento_item i JOIN atendimento a USING (id_atendimento)
  LEFT JOIN comanda c ON c.id_comanda = a.id_comanda" | LC_ALL=C sort >"$work/gravadas"
enviadas=$(wc -l <"$work/mostradas")
itens=$(wc -l <"$work/gravadas")
faltam=$(LC_ALL=C comm -23 "$work/mostradas" "$work/gravadas" | wc -l)
sobram=$(LC_ALL=C comm -13 "$work/mostradas" "$work/gravadas" | wc -l)
falhas=$(cat "$work"/e*/vendas.log | grep -c '^falha' || true)
divididas=$(psql_frota -c "SELECT count(*) FROM (SELECT a.id_comanda FROM atendimento a
  WHERE a.id_comanda IS NOT NULL AND NOT a.inativo AND a.id_caixa IS NULL
  GROUP BY a.id_comanda HAVING count(*) > 1) x")
vazios=$(psql_frota -c "SELECT count(*) FROM atendimento a WHERE NOT EXISTS
  (SELECT 1 FROM atendimento_item i WHERE i.id_atendimento = a.id_atendimento)")
avulsos_errados=$(psql_frota -c "SELECT count(*) FROM atendimento a WHERE a.id_comanda IS NULL
  AND (SELECT count(*) FROM atendimento_item i WHERE i.id_atendimento = a.id_atendimento) <> 1")
impressas=$(awk '$1 == "-"' "$work/mostradas" | wc -l)

echo "vendas mostradas como enviadas: $enviadas; itens no banco: $itens; envios com erro na tela: $falhas"
verificar() { # $1: description, $2: value, $3: expected
  if [ "$2" = "$3" ]; then echo "  ok: $1"; else echo "  FALHOU: $1 ($2, esperado $3)"; falhou=1; fi
}
verificar "cada venda enviada é exatamente um item (faltando no banco)" "$faltam" 0
verificar "cada venda enviada é exatamente um item (itens a mais no banco)" "$sobram" 0
verificar "nenhuma comanda dividida em dois atendimentos abertos" "$divididas" 0
verificar "nenhum atendimento sem item" "$vazios" 0
verificar "cada comanda impressa é um atendimento de um item" "$avulsos_errados" 0
verificar "cada comanda impressa enviada saiu na impressora" "$tickets" "$impressas"
[ "$enviadas" -gt 0 ] || { echo "  FALHOU: nenhuma venda"; falhou=1; }

# --- Figures ---
segundos=$(awk -v a="$t_inicio" -v b="$t_fim" 'BEGIN{print b - a}')
percentis() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) {print "-"; exit}
  i = int(NR * 0.99 + 0.999); if (i > NR) i = NR
  printf "mediana %.0f ms, p99 %.0f ms, máx. %.0f ms (%d)", a[int((NR + 1) / 2)], a[i], a[NR], NR}'; }
# Stable weight to "sent", less the time the screen waited for the customer's card.
tempos() { cat "$work"/e*/vendas.log | awk -v c="$1" '$1 == "enviado" && (c == "" || ($5 == "-") == (c == "-")) {
  print ($3 - $2 - $4) / 1e6}'; }
echo "vendas por minuto: $(awk -v n="$enviadas" -v s="$segundos" 'BEGIN{printf "%.0f", n * 60 / s}')"
echo "tempo de envio (peso estável até \"enviado\", sem a espera do cartão): $(tempos "" | percentis)"
echo "  comandas reutilizáveis: $(tempos "c" | percentis)"
echo "  comandas impressas (status da impressora, envio, impressão): $(tempos "-" | percentis)"
# Sends to one comanda that overlapped in time: several stations charging it at once.
sobrepostas=$(cat "$work"/e*/vendas.log | awk '$1 == "enviado" && $5 != "-" {print $5, $9, $3}' |
  sort -k1,1 -k2,2n | awk '$1 != c {c = $1; fim = 0} {if ($2 < fim) n++; if ($3 > fim) fim = $3}
  END {print n + 0}')
echo "envios a uma comanda já em envio noutra estação: $sobrepostas"
if [ "$falhas" -gt 0 ]; then
  echo "erros na tela:"
  grep -h '^falha' "$work"/e*/vendas.log | cut -d' ' -f3- | sort | uniq -c | sed 's/^/  /'
fi
if [ -s "$work/leitoras.log" ]; then
  echo "cartões não passados:"
  sort "$work/leitoras.log" | uniq -c | sed 's/^/  /'
fi
esperas=$(tail -n +"$linha_log_inicio" "$logpg" | sed -n 's/.*acquired .* after \([0-9.]*\) ms.*/\1/p')
echo "espera mais longa por um bloqueio: $( [ -n "$esperas" ] && sort -n <<<"$esperas" | tail -1 || echo "< 1") ms ($(grep -c . <<<"$esperas" || true) esperas acima de 1 ms)"
echo "logins das estações durante as vendas: $logins ($(awk -v l="$logins" -v n="$enviadas" 'BEGIN{printf "%.2f", n ? l / n : 0}') por venda)"
hz=$(getconf CLK_TCK)
echo "CPU: estações $(awk -v t="$((cpu_q1 - cpu_q0))" -v hz="$hz" -v s="$segundos" 'BEGIN{printf "%.2f", t / hz / s}') núcleos, PostgreSQL $(awk -v t="$((cpu_pg1 - cpu_pg0))" -v hz="$hz" -v s="$segundos" 'BEGIN{printf "%.2f", t / hz / s}') núcleos, a máquina toda (simuladores e clientes do teste incluídos) $(awk -v t="$((cpu_m1 - cpu_m0))" -v hz="$hz" -v s="$segundos" 'BEGIN{printf "%.2f", t / hz / s}') núcleos, de $(nproc); carga da máquina (1, 5, 15 min) $carga"
mem() { awk '{a[NR]=$1} END {printf "mediana %d KiB, máx. %d KiB", a[int((NR + 1) / 2)], a[NR]}' "$1"; }
echo "memória residente por estação: início $(mem "$work/rss_inicio"); fim $(mem "$work/rss_fim")"
exit $falhou
