# Starts (or reuses) the PostgreSQL 15 server the tests and benchmarks of the local management
# back-end run against, and exports where it is. Meant to be sourced by bash scripts running with
# `set -euo pipefail`; it never exits the caller, it returns non-zero when the server cannot be
# started. Listens on loopback only; password authentication (scram-sha-256) over TCP.
#
# Exports: QUILORA_PG_TESTE_HOST, QUILORA_PG_TESTE_PORTA, QUILORA_PG_TESTE_SENHA and
# QUILORA_TRAMA_SENHA_BANCO (the same test password, so the deployment setting resolves).
# Overridable before sourcing: QUILORA_PG_TESTE_PORTA, QUILORA_PG_TESTE_DIR; QUILORA_PG_DURAVEL=1
# keeps a new server's commits durable (fsync on, as a store's server), for the fleet benchmark.

quilora_pg_iniciar() {
  local bin=/usr/lib/postgresql/15/bin
  local host=127.0.0.1
  local porta="${QUILORA_PG_TESTE_PORTA:-54329}"
  local dir="${QUILORA_PG_TESTE_DIR:-/tmp/quilora-pg-$porta}"
  # A test password only: this server holds nothing but fixtures.
  local senha=quilora15
  local usuario_so
  usuario_so=$(id -un)
  local como=()
  if [ "$(id -u)" = 0 ]; then
    # initdb refuses to run as root.
    usuario_so=postgres
    como=(runuser -u postgres --)
  fi

  if [ ! -x "$bin/pg_ctl" ]; then
    echo "start-postgres: $bin/pg_ctl not found (install postgresql-15)" >&2
    return 1
  fi

  if ! "$bin/pg_isready" -q -h "$host" -p "$porta"; then
    if [ ! -s "$dir/dados/PG_VERSION" ]; then
      rm -rf "$dir"
      mkdir -p "$dir/dados" "$dir/socket" || return 1
      printf '%s\n' "$senha" >"$dir/senha"
      chown -R "$usuario_so" "$dir" || return 1
      chmod 700 "$dir" "$dir/dados" || return 1
      "${como[@]}" "$bin/initdb" -D "$dir/dados" -U postgres --pwfile="$dir/senha" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
        || { echo "start-postgres: initdb failed, see $dir/initdb.log" >&2; return 1; }
      rm -f "$dir/senha"
      cat >>"$dir/dados/postgresql.conf" <<CONF
listen_addresses = '$host'
port = $porta
unix_socket_directories = '$dir/socket'
password_encryption = 'scram-sha-256'
max_connections = 100
CONF
      if [ "${QUILORA_PG_DURAVEL:-0}" != 1 ]; then
        # Fixtures only: nothing needs to survive a crash.
        printf '%s\n' 'fsync = off' 'synchronous_commit = off' 'full_page_writes = off' \
          >>"$dir/dados/postgresql.conf"
      fi
      # TCP from loopback only, always with the password.
      cat >"$dir/dados/pg_hba.conf" <<HBA
local all all trust
host all all 127.0.0.1/32 scram-sha-256
HBA
    fi
    "${como[@]}" "$bin/pg_ctl" -D "$dir/dados" -l "$dir/servidor.log" -w -t 30 start >/dev/null \
      || { echo "start-postgres: server did not start, see $dir/servidor.log" >&2; return 1; }
  fi

  if ! "${como[@]}" "$bin/psql" -h "$dir/socket" -p "$porta" -U postgres -d postgres -tAq \
      -c "SELECT 1 FROM pg_database WHERE datname = 'OrnaDB'" | grep -q 1; then
    "${como[@]}" "$bin/psql" -h "$dir/socket" -p "$porta" -U postgres -d postgres -q \
      -c 'CREATE DATABASE "OrnaDB"' || return 1
  fi

  export QUILORA_PG_TESTE_HOST="$host"
  export QUILORA_PG_TESTE_PORTA="$porta"
  export QUILORA_PG_TESTE_SENHA="$senha"
  export QUILORA_TRAMA_SENHA_BANCO="$senha"
  echo "start-postgres: PostgreSQL 15 on $host:$porta (data in $dir)"
}

quilora_pg_iniciar
