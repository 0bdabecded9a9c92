#!/usr/bin/env bash
# Tests the Debian package as an installer would: builds it, runs lintian, installs it with dpkg
# (the settings file 640 root:quilora), checks that the installed quilora holds none of the
# development builds' measuring and testing hooks, starts it offscreen with a new home folder up
# to its first screen, reads the scale simulator through the diagnostics tool from /usr/bin,
# upgrades to a later version built from the same tree and checks that a pairing and an edited
# /etc/quilora/quilora.ini survive, then removes (data and settings file kept) and purges the package. Leaves the machine without
# the package, whatever happens. Needs root or sudo; refuses to run where quilora is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "test-package: needs root or sudo" >&2; exit 1; }
  SUDO="sudo"
fi
if dpkg-query -W -f='${db:Status-Status}' quilora 2>/dev/null | grep -qv '^not-installed$'; then
  echo "test-package: quilora is already installed here; purge it first (dpkg -P quilora)" >&2
  exit 1
fi

faltam=()
for p in lintian sqlite3 udevadm; do
  command -v "$p" >/dev/null || faltam+=("${p/udevadm/udev}")
done
command -v nm >/dev/null && command -v strings >/dev/null || faltam+=(binutils)
command -v systemd-analyze >/dev/null || faltam+=(systemd)
if [ "${#faltam[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${faltam[@]}"
fi

trabalho=$(mktemp -d)
simulador=""
quilora=""
quiosque=""
instalado=0
limpar() {
  for p in $simulador $quilora $quiosque; do kill "$p" 2>/dev/null || true; done
  if [ "$instalado" = 1 ]; then $SUDO dpkg -P quilora >/dev/null || true; fi
  rm -rf "$trabalho"
}
trap limpar EXIT

falha() { echo "test-package: FAILED: $*" >&2; exit 1; }
passo() { echo "=== package: $* ==="; }

# Builds one package; the build's output goes to a file, shown when it fails.
construir() {
  local log="$trabalho/construcao-$#.log"
  if ! bash scripts/package.sh "$@" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    falha "scripts/package.sh $*"
  fi
  tail -n 1 "$log"
}

versao=$(sed -n 's/^project(Quilora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
# The next version: the last number plus one (0.1.0 -> 0.1.1).
versao2="${versao%.*}.$(( ${versao##*.} + 1 ))"

passo "build $versao"
inicio=$(date +%s)
deb1=$(construir)
echo "$deb1 ($(( $(date +%s) - inicio )) s)"
[ "$(basename "$deb1")" = "quilora_${versao}_$(dpkg --print-architecture).deb" ] ||
  falha "package name $(basename "$deb1")"

passo "lintian"
# Fails on errors (its default); warnings and notes are shown.
lintian --info "$deb1" || falha "lintian reported errors"

passo "contents"
dpkg-deb -c "$deb1" | awk '{print $6}' >"$trabalho/conteudo.txt"
cat "$trabalho/conteudo.txt"
if grep -Ei '(obj-|CMake|/tests?/|tst_|bench|\.(cpp|h|o|a|cmake)$|/build/)' "$trabalho/conteudo.txt"; then
  falha "the package holds build-tree, test or source files (above)"
fi
for f in ./usr/bin/quilora ./usr/bin/quilora-diagnostico ./usr/bin/quilora-simulador-balanca \
  ./usr/bin/quilora-simulador-vinculacao ./usr/bin/quilora-quiosque ./etc/quilora/quilora.ini \
  ./usr/share/applications/quilora.desktop ./usr/share/icons/hicolor/scalable/apps/quilora.svg \
  ./usr/share/doc/quilora/README.Debian ./usr/lib/systemd/user/quilora.service \
  ./usr/lib/udev/rules.d/60-quilora-serial.rules \
  "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/quilora/quilora_trama_pg.so"; do
  grep -qxF "$f" "$trabalho/conteudo.txt" || falha "missing from the package: $f"
done
dpkg-deb -f "$deb1" Depends | grep -q 'libqt6widgets6' || falha "Depends lacks the linked Qt libraries"
# libcrypto is opened only when the settings password is first encrypted: no link shows it.
dpkg-deb -f "$deb1" Depends | grep -q 'libssl3' || falha "Depends lacks libssl3 (libcrypto)"
dpkg-deb -f "$deb1" Depends | grep -q "qt6-translations-l10n" || falha "Depends lacks qt6-translations-l10n (Qt's own texts in Portuguese)"

passo "install $versao"
instalado=1
$SUDO dpkg -i "$deb1"
grep -qx ' */etc/quilora/quilora.ini [0-9a-f]*' <(dpkg-query -W -f='${Conffiles}\n' quilora) ||
  falha "/etc/quilora/quilora.ini is not a conffile"
# The keys of the installation: root and the group "quilora" only.
modo_ini() {
  [ "$(stat -c '%a %U:%G' /etc/quilora/quilora.ini)" = "640 root:quilora" ] ||
    falha "/etc/quilora/quilora.ini is $(stat -c '%a %U:%G' /etc/quilora/quilora.ini), not 640 root:quilora"
  getent group quilora | grep -q '^quilora:' || falha "no group quilora"
}
modo_ini

passo "udev rule"
# udevadm test reads every rules file and names each line it cannot parse; a device of any kind
# serves, the rule's file only has to be read cleanly.
regra=/usr/lib/udev/rules.d/60-quilora-serial.rules
udevadm test --action=add "$(ls -d /sys/class/tty/* | head -n 1)" >"$trabalho/udev.txt" 2>&1 || true
grep -qxF "Reading rules file: $regra" "$trabalho/udev.txt" ||
  { cat "$trabalho/udev.txt" >&2; falha "udevadm did not read $regra"; }
if grep -F "$regra:" "$trabalho/udev.txt"; then falha "udevadm found faults in $regra (above)"; fi

passo "no instrumentation"
# The screen probe, the benchmarks' hooks and the time marks are built into development builds
# only: neither their symbols (every one of quilora's is exported) nor their variables' names.
nm -DC --defined-only /usr/bin/quilora >"$trabalho/simbolos.txt"
grep -q 'Startup::executar' "$trabalho/simbolos.txt" || falha "nm lists no symbol of quilora"
ganchos='SondaTela|TecladoLocal|EstacaoFrota|MedicaoInicio|MarcasTempo|Instrumentacao'
if grep -E "$ganchos" "$trabalho/simbolos.txt"; then
  falha "the installed quilora holds instrumentation symbols (above)"
fi
strings /usr/bin/quilora >"$trabalho/textos.txt"
grep -q 'QUILORA_DADOS' "$trabalho/textos.txt" || falha "strings finds no text of quilora"
if grep -E "QUILORA_SONDA|QUILORA_BENCH|$ganchos" "$trabalho/textos.txt"; then
  falha "the installed quilora holds instrumentation texts (above)"
fi

# Waits until quilora ($1, running) has its first screen on: the status file it keeps in its
# data folder ($2) names one.
ate_primeira_tela() {
  local pid="$1" estado="$2/estado.json"
  for _ in $(seq 1200); do
    kill -0 "$pid" 2>/dev/null || return 1
    if grep -Eq '"tela": "[a-z]+"' "$estado" 2>/dev/null && ! grep -q '"tela": "nenhuma"' "$estado"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Starts the installed program offscreen as a user with home folder $1 and data folder $2 up to
# its first screen, then ends it. The instrumentation's variables are set: the program neither
# leaves on its first screen nor makes the probe's or the keyboard's socket nor a sales log.
iniciar() {
  local casa="$1" dados="$2"; shift 2
  local ganchos="$trabalho/ganchos"
  rm -rf "$ganchos" "$dados/estado.json"
  mkdir -p "$ganchos"
  env -u QUILORA_DADOS -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$casa" \
    QT_QPA_PLATFORM=offscreen QUILORA_ESTADO_INTERVALO_MS=200 QUILORA_SONDA="$ganchos/sonda" \
    QUILORA_BENCH_TECLADO="$ganchos/teclado" QUILORA_BENCH_FROTA="$ganchos/vendas.log" \
    QUILORA_BENCH_SAIR_AO_EXIBIR=1 QUILORA_BENCH_PESAGEM=0 "$@" \
    /usr/bin/quilora >"$casa/saida.txt" 2>&1 &
  quilora=$!
  ate_primeira_tela "$quilora" "$dados" ||
    { cat "$casa/saida.txt" >&2; falha "the installed quilora did not reach its first screen"; }
  sleep 3
  kill -0 "$quilora" 2>/dev/null ||
    { cat "$casa/saida.txt" >&2; falha "the installed quilora left its first screen by itself"; }
  if [ -n "$(ls -A "$ganchos")" ]; then
    ls -l "$ganchos" >&2
    falha "the installed quilora made instrumentation files (above)"
  fi
  kill "$quilora"
  wait "$quilora" 2>/dev/null || true
  quilora=""
}

passo "first start"
casa="$trabalho/casa"
mkdir -p "$casa"
iniciar "$casa" "$casa/.local/share/quilora"
banco="$casa/.local/share/quilora/databases/quilora.db"
[ -f "$banco" ] || falha "no settings database in the data folder ($banco)"
[ "$(sqlite3 "$banco" 'PRAGMA user_version')" -ge 1 ] || falha "the database has no schema version"
echo "database: $banco (schema $(sqlite3 "$banco" 'PRAGMA user_version'))"

passo "kiosk start"
# systemd's own check of the user unit as installed (ExecStart names /usr/bin/quilora); the user
# manager's check needs a runtime folder, not a running manager.
XDG_RUNTIME_DIR="$trabalho" systemd-analyze verify --user --man=no \
  /usr/lib/systemd/user/quilora.service >"$trabalho/unidade.txt" 2>&1 ||
  { cat "$trabalho/unidade.txt" >&2; falha "systemd-analyze verify rejected quilora.service"; }
[ ! -s "$trabalho/unidade.txt" ] ||
  { cat "$trabalho/unidade.txt" >&2; falha "systemd-analyze verify complained of quilora.service"; }
# Only `quilora-quiosque ativar` enables it, for its own user: never the install, for everyone.
if find /etc/systemd/user -name quilora.service 2>/dev/null | grep -q .; then
  falha "installing enabled quilora.service for every user"
fi
casa3="$trabalho/casa3"
mkdir -p "$casa3"
HOME="$casa3" /usr/bin/quilora-quiosque ativar
cmp "$casa3/.config/autostart/quilora-quiosque.desktop" /usr/share/quilora/quilora-quiosque.desktop ||
  falha "quilora-quiosque ativar did not add the autostart entry"
# Quilora is ended on its first screen each time, so the wrapper starts it again until it gives
# up after five quick ends in a row.
dados3="$casa3/.local/share/quilora"
env -u QUILORA_DADOS HOME="$casa3" QT_QPA_PLATFORM=offscreen QUILORA_ESTADO_INTERVALO_MS=200 \
  /usr/bin/quilora-quiosque >"$trabalho/quiosque.txt" 2>&1 &
quiosque=$!
for vez in 1 2 3 4 5; do
  quilora=""
  for _ in $(seq 300); do
    quilora=$(pgrep -P "$quiosque" -x quilora || true)
    [ -n "$quilora" ] && break
    sleep 0.1
  done
  [ -n "$quilora" ] && ate_primeira_tela "$quilora" "$dados3" ||
    { cat "$trabalho/quiosque.txt" >&2; falha "quilora-quiosque's start $vez of quilora did not reach its first screen"; }
  kill "$quilora"
  while kill -0 "$quilora" 2>/dev/null; do sleep 0.1; done
  rm -f "$dados3/estado.json"
done
quilora=""
for _ in $(seq 100); do kill -0 "$quiosque" 2>/dev/null || break; sleep 0.1; done
if wait "$quiosque"; then falha "quilora-quiosque ended with status 0"; fi
quiosque=""
[ "$(grep -c 'abrindo de novo' "$trabalho/quiosque.txt")" = 4 ] ||
  { cat "$trabalho/quiosque.txt" >&2; falha "quilora-quiosque did not start quilora five times"; }
grep -q 'cinco vezes seguidas' "$trabalho/quiosque.txt" || falha "quilora-quiosque did not say why it stopped"
HOME="$casa3" /usr/bin/quilora-quiosque desativar
[ ! -e "$casa3/.config/autostart/quilora-quiosque.desktop" ] || falha "quilora-quiosque desativar"

passo "tools from /usr/bin"
/usr/bin/quilora-diagnostico --help | grep -q 'portas' || falha "quilora-diagnostico --help"
/usr/bin/quilora-simulador-vinculacao --help >/dev/null || falha "quilora-simulador-vinculacao --help"
/usr/bin/quilora-simulador-balanca --peso 0.350 --link "$trabalho/balanca" </dev/null \
  >"$trabalho/simulador.txt" 2>&1 &
simulador=$!
for _ in $(seq 100); do [ -e "$trabalho/balanca" ] && break; sleep 0.1; done
/usr/bin/quilora-diagnostico peso --porta "$trabalho/balanca" --segundos 5 >"$trabalho/peso.txt" ||
  { cat "$trabalho/peso.txt" "$trabalho/simulador.txt" >&2; falha "reading the simulated scale"; }
grep -qx 'estavel 0.350' "$trabalho/peso.txt" ||
  { cat "$trabalho/peso.txt" >&2; falha "the diagnostics tool did not read 0.350 kg"; }
kill "$simulador"; wait "$simulador" 2>/dev/null || true; simulador=""
echo "quilora-diagnostico read $(grep -c . "$trabalho/peso.txt") lines from quilora-simulador-balanca"

passo "settings from /etc/quilora/quilora.ini"
# A data folder named there is used; the environment variable still wins over it.
$SUDO sed -i "s|^dados=\$|dados=$trabalho/dados-etc|" /etc/quilora/quilora.ini
grep -qx "dados=$trabalho/dados-etc" /etc/quilora/quilora.ini
mkdir -p "$trabalho/casa2"
iniciar "$trabalho/casa2" "$trabalho/dados-etc"
[ -f "$trabalho/dados-etc/databases/quilora.db" ] || falha "the data folder of /etc/quilora/quilora.ini was not used"
iniciar "$trabalho/casa2" "$trabalho/dados-ambiente" QUILORA_DADOS="$trabalho/dados-ambiente"
[ -f "$trabalho/dados-ambiente/databases/quilora.db" ] || falha "QUILORA_DADOS did not win over /etc/quilora"
# The installer's edit that the upgrade must keep.
$SUDO sed -i "s|^dados=$trabalho/dados-etc\$|; editado pelo instalador\ndados=|" /etc/quilora/quilora.ini
grep -qx '; editado pelo instalador' /etc/quilora/quilora.ini

passo "pairing stored before the upgrade"
sqlite3 "$banco" "INSERT INTO vinculacao (id_vinculacao, data_hora_criado, cpf_cnpj, nome_empresa,
  aplicativo, id_vinculacao_aplicativo, id_cliente, servidor_local)
  VALUES ('vinc-teste-pacote', '2026-01-02T03:04:05.678', '11222333000181', 'Restaurante do Pacote',
  3, '321', 7, 0)"

passo "build $versao2 and upgrade"
inicio=$(date +%s)
deb2=$(construir --versao "$versao2")
echo "$deb2 ($(( $(date +%s) - inicio )) s)"
[ "$(basename "$deb2")" = "quilora_${versao2}_$(dpkg --print-architecture).deb" ] ||
  falha "package name $(basename "$deb2")"
$SUDO dpkg -i "$deb2"
[ "$(dpkg-query -W -f='${Version}' quilora)" = "$versao2" ] || falha "the upgrade did not install $versao2"
grep -qx '; editado pelo instalador' /etc/quilora/quilora.ini ||
  falha "the upgrade replaced the edited /etc/quilora/quilora.ini"
modo_ini
iniciar "$casa" "$casa/.local/share/quilora"
[ "$(sqlite3 "$banco" "SELECT nome_empresa || '|' || id_cliente FROM vinculacao
     WHERE id_vinculacao = 'vinc-teste-pacote' AND data_hora_deletado IS NULL")" = "Restaurante do Pacote|7" ] ||
  falha "the pairing stored before the upgrade is gone"
echo "pairing kept; schema $(sqlite3 "$banco" 'PRAGMA user_version')"

passo "remove"
$SUDO dpkg -r quilora
[ ! -e /usr/bin/quilora ] || falha "/usr/bin/quilora is still there after removal"
[ -f /etc/quilora/quilora.ini ] || falha "removal deleted the settings file (only purge does)"
[ "$(sqlite3 "$banco" "SELECT count(*) FROM vinculacao WHERE id_vinculacao = 'vinc-teste-pacote'")" = 1 ] ||
  falha "removal touched the data folder"

passo "purge"
$SUDO dpkg -P quilora
instalado=0
[ ! -e /etc/quilora ] || falha "/etc/quilora is still there after purge"
[ -f "$banco" ] || falha "purge touched the data folder"
passo "all checks passed"
