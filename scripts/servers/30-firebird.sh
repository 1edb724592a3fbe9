# Firebird 3: a server process with a root folder of its own in the set's folder (its own
# firebird.conf, databases.conf and security database; the installed plugins, messages and
# character sets linked in), run as the firebird user when we are root, listening on a free
# loopback port. The SYSDBA password is random; the test database lives in the set's folder.
# Sourced by scripts/test-servers: start_firebird DIR prints export lines; stop_firebird DIR.

fb_home=/usr/lib/x86_64-linux-gnu/firebird/3.0

as_firebird() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u firebird -- "$@"
  else
    "$@"
  fi
}

start_firebird() {
  local dir=$1 fb=$1/fb port password attempt item pid
  [ -x /usr/sbin/firebird ] || { log "Firebird server (/usr/sbin/firebird) not found"; return 1; }
  command -v isql-fb >/dev/null || { log "isql-fb not found"; return 1; }
  mkdir -p "$fb/root" "$fb/lock" "$fb/tmp" "$fb/data"
  for item in firebird.msg intl lib plugins UDF plugins.conf; do
    ln -s "$fb_home/$item" "$fb/root/$item"
  done
  password=$(random_secret | cut -c1-20)
  port=$(free_port)
  cat > "$fb/root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $fb/root/security3.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
DatabaseAccess = Restrict $fb/data
UdfAccess = None
IpcName = orvanta_fb_$port
EOF
  cat > "$fb/root/databases.conf" <<EOF
security.db = $fb/root/security3.fdb
{
  RemoteAccess = false
}
EOF
  # The engine of this root, embedded, makes the security database and the SYSDBA login.
  if ! FIREBIRD=$fb/root FIREBIRD_LOCK=$fb/lock FIREBIRD_TMP=$fb/tmp isql-fb -q -user SYSDBA \
      >"$fb/setup.log" 2>&1 <<EOF
CREATE DATABASE '$fb/root/security3.fdb';
CREATE USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
COMMIT;
EOF
  then
    log "making the Firebird security database failed:"; cat "$fb/setup.log" >&2; return 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    chown -R firebird: "$fb"
  fi
  chmod 700 "$fb"
  for attempt in 1 2 3; do
    if [ "$attempt" -gt 1 ]; then
      port=$(free_port)
      sed -i "s/^RemoteServicePort = .*/RemoteServicePort = $port/; s/^IpcName = .*/IpcName = orvanta_fb_$port/" \
        "$fb/root/firebird.conf"
    fi
    as_firebird env FIREBIRD="$fb/root" FIREBIRD_LOCK="$fb/lock" FIREBIRD_TMP="$fb/tmp" \
      /usr/sbin/firebird >"$fb/server.log" 2>&1 &
    pid=$!
    echo "firebird_pid=$pid" >> "$dir/servers"
    # Ready once it takes a login: creating the test database is the first one.
    local tries
    for tries in $(seq 1 100); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if isql-fb -q -user SYSDBA -password "$password" >"$fb/create.log" 2>&1 <<EOF
CREATE DATABASE '127.0.0.1/$port:$fb/data/orvanta_test.fdb' DEFAULT CHARACTER SET UTF8;
EOF
      then
        break 2
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    port=
  done
  if [ -z "$port" ]; then
    log "Firebird did not start:"; cat "$fb/server.log" "$fb/create.log" >&2; return 1
  fi
  (umask 077; cat > "$dir/firebird.env") <<EOF
export ORVANTA_TEST_FB_HOST=127.0.0.1
export ORVANTA_TEST_FB_PORT=$port
export ORVANTA_TEST_FB_USER=SYSDBA
export ORVANTA_TEST_FB_PASSWORD=$password
export ORVANTA_TEST_FB_DB=$fb/data/orvanta_test.fdb
EOF
  cat "$dir/firebird.env"
}

stop_firebird() {
  local dir=$1 pid
  for pid in $(sed -n 's/^firebird_pid=//p' "$dir/servers"); do
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  done
}
