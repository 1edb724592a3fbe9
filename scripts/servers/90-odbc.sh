# ODBC: a private driver and data-source registry (odbcinst.ini, odbc.ini) in the set's folder,
# so tests never read or change the machine's. It registers the SQLite, PostgreSQL and MariaDB
# ODBC drivers (and FreeTDS and MDBTools, whose routes the tests check without a server) and a
# data source for each database of the set: an SQLite file here, the PostgreSQL server and, when
# the set has one, the MariaDB server, whose coordinates the earlier servers left in DIR.
# Sourced by scripts/test-servers: start_odbc DIR prints export lines; stop_odbc DIR.

odbc_driver_lib() {
  local f
  for f in "/usr/lib/x86_64-linux-gnu/odbc/$1" /usr/lib/*/odbc/"$1"; do
    [ -f "$f" ] && { echo "$f"; return 0; }
  done
  return 1
}

odbc_env_value() { # FILE VAR
  sed -n "s/^export $2=//p" "$1"
}

start_odbc() {
  local dir=$1 odbc=$1/odbc sqlite pg my tds mdb pgdb
  sqlite=$(odbc_driver_lib libsqlite3odbc.so) || { log "ODBC: the SQLite ODBC driver (libsqliteodbc) is missing"; return 1; }
  pg=$(odbc_driver_lib psqlodbcw.so) || { log "ODBC: the PostgreSQL ODBC driver (odbc-postgresql) is missing"; return 1; }
  my=$(odbc_driver_lib libmaodbc.so) || my=
  tds=$(odbc_driver_lib libtdsodbc.so) || tds=
  mdb=$(odbc_driver_lib libmdbodbcW.so) || mdb=
  mkdir -p "$odbc"
  chmod 700 "$odbc"
  {
    printf '[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=%s\nDontDLClose=1\n\n' "$sqlite"
    printf '[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=%s\nDontDLClose=1\n\n' "$pg"
    [ -n "$my" ] && printf '[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC (Unicode)\nDriver=%s\nThreading=0\nDontDLClose=1\n\n' "$my"
    [ -n "$tds" ] && printf '[FreeTDS]\nDescription=TDS driver (SQL Server, ASE)\nDriver=%s\nDontDLClose=1\n\n' "$tds"
    [ -n "$mdb" ] && printf '[MDBTools]\nDescription=MDBTools driver (Access files, read only)\nDriver=%s\nDontDLClose=1\n\n' "$mdb"
    # Drivers stay loaded for the life of the process, so leak reports can name them.
  } > "$odbc/odbcinst.ini"
  : > "$odbc/test.sqlite"
  # A database of its own on the PostgreSQL server, so that what the ODBC tests make never shows
  # in the catalog of the native driver's tests running beside them.
  pgdb=
  if [ -f "$dir/postgres.env" ]; then
    if PGPASSWORD=$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_PASSWORD) psql -q \
        -h "$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_HOST)" \
        -p "$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_PORT)" \
        -U "$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_USER)" \
        -d "$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_DB)" \
        -c "CREATE DATABASE orvanta_odbc_test" >/dev/null 2>"$odbc/createdb.log"; then
      pgdb=orvanta_odbc_test
    else
      log "ODBC: creating the PostgreSQL database failed:"; cat "$odbc/createdb.log" >&2
    fi
  fi
  (umask 077
   {
     printf '[orvanta_sqlite]\nDriver=SQLite3\nDatabase=%s\n\n' "$odbc/test.sqlite"
     # The PostgreSQL driver reads a whole result into memory unless it reads through a cursor:
     # UseDeclareFetch makes it fetch Fetch rows at a time, so a big result streams and a
     # limited open reads only the rows it needs.
     if [ -n "$pgdb" ]; then
       printf '[orvanta_pg]\nDriver=PostgreSQL Unicode\nServername=%s\nPort=%s\nDatabase=%s\nUseDeclareFetch=1\nFetch=1000\n\n' \
         "$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_HOST)" \
         "$(odbc_env_value "$dir/postgres.env" ORVANTA_TEST_PG_PORT)" "$pgdb"
     fi
     if [ -n "$my" ] && [ -f "$dir/mariadb.env" ]; then
       printf '[orvanta_my]\nDriver=MariaDB Unicode\nServer=%s\nPort=%s\nDatabase=%s\n\n' \
         "$(odbc_env_value "$dir/mariadb.env" ORVANTA_TEST_MY_HOST)" \
         "$(odbc_env_value "$dir/mariadb.env" ORVANTA_TEST_MY_PORT)" \
         "$(odbc_env_value "$dir/mariadb.env" ORVANTA_TEST_MY_DB)"
     fi
   } > "$odbc/odbc.ini"
   {
     echo "export ODBCSYSINI=$odbc"
     echo "export ODBCINI=$odbc/odbc.ini"
     echo "export ORVANTA_TEST_ODBC_SQLITE_DSN=orvanta_sqlite"
     [ -n "$pgdb" ] && echo "export ORVANTA_TEST_ODBC_PG_DSN=orvanta_pg"
     [ -n "$my" ] && [ -f "$dir/mariadb.env" ] && echo "export ORVANTA_TEST_ODBC_MY_DSN=orvanta_my"
   } > "$dir/odbc.env")
  if ! ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini odbcinst -q -d >/dev/null 2>&1; then
    log "ODBC: unixODBC does not read the registry in $odbc"; return 1
  fi
  cat "$dir/odbc.env"
}

stop_odbc() {
  # Nothing runs: the files go with the set's folder.
  :
}
