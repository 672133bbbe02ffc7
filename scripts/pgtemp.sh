# Sourced by scripts/test and scripts/bench: a throw-away PostgreSQL cluster
# in a temporary folder, stopped by pg_temp_para.
#   pg_temp_inicia DIR   initdb + start in DIR; exports VARDO_TEST_PG_*
#                        (TCP on 127.0.0.1 checks passwords: scram-sha-256,
#                        postgres's random one in VARDO_TEST_PG_PASSWORD;
#                        the socket in DIR/pgsock trusts)
#   pg_temp_para DIR     stops it (the caller removes DIR)
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

pg_temp_inicia() {
  local dir=$1
  pgport=$(( 20000 + RANDOM % 20000 ))
  # PostgreSQL 15 cluster (as the postgres user: initdb refuses root).
  mkdir -p "$dir/pg" "$dir/pgsock"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pg" "$dir/pgsock"
  local senha
  senha=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
  (umask 077; printf '%s\n' "$senha" >"$dir/pgsenha")
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pgsenha"
  as_pg "$pgbin/initdb" -D "$dir/pg" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    --pwfile="$dir/pgsenha" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  rm -f "$dir/pgsenha"
  as_pg "$pgbin/pg_ctl" -D "$dir/pg" -l "$dir/pgsock/pg.log" -w \
    -o "-p $pgport -k $dir/pgsock -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200" start >/dev/null
  pg_started=1
  export VARDO_TEST_PG_HOST=127.0.0.1 VARDO_TEST_PG_PORT=$pgport VARDO_TEST_PG_USER=postgres VARDO_TEST_PG_PASSWORD="$senha"
}

pg_temp_para() {
  [ -n "${pg_started:-}" ] && as_pg "$pgbin/pg_ctl" -D "$1/pg" -m immediate stop >/dev/null 2>&1
  pg_started=
}
