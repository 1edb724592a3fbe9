# PostgreSQL: a cluster made by initdb in the set's folder, run as the postgres user when we are
# root, listening on a free loopback port; logins over TCP need the random password.
# Sourced by scripts/test-servers: start_postgres DIR prints export lines; stop_postgres DIR.

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_bin() {
  local d
  for d in /usr/lib/postgresql/15/bin /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  return 1
}

start_postgres() {
  local dir=$1 bin port password user=orvanta db=orvanta_test attempt
  bin=$(pg_bin) || { log "PostgreSQL server binaries not found"; return 1; }
  mkdir -p "$dir/pg"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pg"
  password=$(random_secret)
  printf '%s\n' "$password" > "$dir/pg/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pg/pwfile"
  chmod 600 "$dir/pg/pwfile"
  # Local socket connections (in a folder only the server's user can reach) are trusted for the
  # set-up below; TCP logins need the password, so a wrong one is refused as on a real server.
  if ! as_postgres "$bin/initdb" -D "$dir/pg/data" -U "$user" --pwfile="$dir/pg/pwfile" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/pg/initdb.log" 2>&1; then
    log "initdb failed:"; cat "$dir/pg/initdb.log" >&2; return 1
  fi
  rm -f "$dir/pg/pwfile"
  mkdir -p "$dir/pg/sock"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/pg/sock"
  chmod 700 "$dir/pg/sock"
  for attempt in 1 2 3; do
    port=$(free_port)
    if as_postgres "$bin/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" -w -t 60 start \
        -o "-p $port -k $dir/pg/sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
        >/dev/null 2>&1; then
      break
    fi
    port=
  done
  if [ -z "$port" ]; then
    log "PostgreSQL did not start:"; tail -n 20 "$dir/pg/server.log" >&2; return 1
  fi
  echo "pg_ctl=$bin/pg_ctl" >> "$dir/servers"
  if ! as_postgres psql -q -h "$dir/pg/sock" -p "$port" -U "$user" -d postgres \
      -c "CREATE DATABASE $db" >/dev/null 2>"$dir/pg/createdb.log"; then
    log "creating the test database failed:"; cat "$dir/pg/createdb.log" >&2; return 1
  fi
  (umask 077; cat > "$dir/postgres.env") <<EOF
export ORVANTA_TEST_PG_HOST=127.0.0.1
export ORVANTA_TEST_PG_PORT=$port
export ORVANTA_TEST_PG_USER=$user
export ORVANTA_TEST_PG_PASSWORD=$password
export ORVANTA_TEST_PG_DB=$db
EOF
  cat "$dir/postgres.env"
}

stop_postgres() {
  local dir=$1 pg_ctl
  pg_ctl=$(sed -n 's/^pg_ctl=//p' "$dir/servers")
  if [ -n "$pg_ctl" ] && [ -d "$dir/pg/data" ]; then
    as_postgres "$pg_ctl" -D "$dir/pg/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  fi
}
