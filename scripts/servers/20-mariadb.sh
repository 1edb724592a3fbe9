# MariaDB: a data folder made by mariadb-install-db in the set's folder, mariadbd run as the mysql
# user when we are root, listening on a free loopback port and its own socket; the test user logs
# in over TCP with a random password and owns the test database. The server keeps MariaDB's
# default SQL mode (double quotes write strings) and the default collation of utf8mb4, as an
# installation has them: a test that needs another mode or collation sets it in its own session
# or database, so quoting and comparisons that only work under other settings show.
# Sourced by scripts/test-servers: start_mariadb DIR prints export lines; stop_mariadb DIR.

as_mysql() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u mysql -- "$@"
  else
    "$@"
  fi
}

start_mariadb() {
  local dir=$1 my=$1/my port password user=orvanta db=orvanta_test attempt pid
  command -v mariadbd >/dev/null 2>&1 || [ -x /usr/sbin/mariadbd ] || { log "mariadbd not found"; return 1; }
  mkdir -p "$my/data" "$my/run" "$my/tmp"
  [ "$(id -u)" -eq 0 ] && chown -R mysql: "$my"
  chmod 700 "$my"
  [ "$(id -u)" -eq 0 ] && chmod 711 "$my" # the mysql user must reach its folders below
  if ! as_mysql mariadb-install-db --no-defaults --datadir="$my/data" --auth-root-authentication-method=socket \
      --skip-test-db >"$my/install.log" 2>&1; then
    log "mariadb-install-db failed:"; tail -n 20 "$my/install.log" >&2; return 1
  fi
  password=$(random_secret)
  for attempt in 1 2 3; do
    port=$(free_port)
    as_mysql /usr/sbin/mariadbd --no-defaults --datadir="$my/data" --socket="$my/run/mariadb.sock" \
      --pid-file="$my/run/mariadb.pid" --tmpdir="$my/tmp" --port="$port" --bind-address=127.0.0.1 \
      --skip-name-resolve --innodb-flush-log-at-trx-commit=0 --innodb-buffer-pool-size=64M \
      --sync-binlog=0 --skip-log-bin --local-infile=1 --max-connections=300 --max-allowed-packet=64M \
      --character-set-server=utf8mb4 \
      --log-error="$my/server.log" >/dev/null 2>&1 &
    pid=$!
    # Ready when the socket answers; gone when the process ended (port taken: try another).
    local i
    for i in $(seq 1 300); do
      if mariadb-admin --no-defaults --socket="$my/run/mariadb.sock" -uroot ping >/dev/null 2>&1 ||
         as_mysql mariadb-admin --no-defaults --socket="$my/run/mariadb.sock" -uroot ping >/dev/null 2>&1; then
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      break
    fi
    port=
  done
  if [ -z "$port" ]; then
    log "MariaDB did not start:"; tail -n 20 "$my/server.log" >&2; return 1
  fi
  # root logs in through the socket as the operating system's user of the same name (mysql when
  # we are root: the server's own user owns the socket).
  if ! as_mysql mariadb --no-defaults --socket="$my/run/mariadb.sock" -u"$( [ "$(id -u)" -eq 0 ] && echo mysql || id -un)" \
      >"$my/setup.log" 2>&1 <<EOF
CREATE DATABASE $db CHARACTER SET utf8mb4;
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
EOF
  then
    log "creating the MariaDB test user failed:"; cat "$my/setup.log" >&2; return 1
  fi
  (umask 077; cat > "$dir/mariadb.env") <<EOF
export ORVANTA_TEST_MY_HOST=127.0.0.1
export ORVANTA_TEST_MY_PORT=$port
export ORVANTA_TEST_MY_USER=$user
export ORVANTA_TEST_MY_PASSWORD=$password
export ORVANTA_TEST_MY_DB=$db
export ORVANTA_TEST_MY_SOCKET=$my/run/mariadb.sock
EOF
  cat "$dir/mariadb.env"
}

stop_mariadb() {
  local dir=$1 pid i
  # The server's own pid (its pid file), not runuser's: runuser does not pass the signal on.
  pid=$(cat "$dir/my/run/mariadb.pid" 2>/dev/null)
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}
