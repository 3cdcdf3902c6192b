#!/usr/bin/env bash
# Gives one station its own login on a centre's server: a role that logs in, member of the
# stations' group that create-database.sh made, so the server knows which station saved and
# changed what (the audit trail names it, and a station adds details only to its own
# examinations). Run it as the server's superuser, like create-database.sh, once per station:
#   sudo -u postgres tools/server/create-station.sh stanowisko_1
# Running it again for a role that exists only makes sure it is in the group.
#
#   --database NAME     the centre's database (tarvolin)
#   --station ROLE      the stations' group (tarvolin_station)
#   --host HOST, --port PORT, --superuser NAME
#                       where psql connects (default: libpq's)
# No password is set here: set it with psql's \password, and keep it in the station's
# ~/.pgpass.
set -euo pipefail

database=tarvolin
group=tarvolin_station
host=""
port=""
superuser=""
role=""
while [ $# -gt 0 ]; do
    case "$1" in
        --database) database=$2; shift 2 ;;
        --station) group=$2; shift 2 ;;
        --host) host=$2; shift 2 ;;
        --port) port=$2; shift 2 ;;
        --superuser) superuser=$2; shift 2 ;;
        -*) echo "Nieznana opcja: $1" >&2; exit 2 ;;
        *)
            if [ -n "$role" ]; then
                echo "Jedno stanowisko naraz ($role, $1)." >&2
                exit 2
            fi
            role=$1; shift ;;
    esac
done
if [ -z "$role" ]; then
    echo "Podaj nazwę roli stanowiska, np.: create-station.sh stanowisko_1" >&2
    exit 2
fi
for name in "$database" "$group" "$role"; do
    if ! [[ "$name" =~ ^[a-z_][a-z0-9_]*$ ]]; then
        echo "Nazwy bazy i ról: małe litery, cyfry i _ ($name)." >&2
        exit 2
    fi
done
if [ "$role" = "$group" ]; then
    echo "Rola stanowiska musi mieć inną nazwę niż grupa stanowisk ($group)." >&2
    exit 2
fi

connection=()
[ -n "$host" ] && connection+=(-h "$host")
[ -n "$port" ] && connection+=(-p "$port")
[ -n "$superuser" ] && connection+=(-U "$superuser")
psql_run() {
    psql -X -q -v ON_ERROR_STOP=1 "${connection[@]}" -d "$database" "$@"
}
# The names are checked above, so they may stand in the query as they are.
if [ "$(psql_run -tAc "SELECT 1 FROM pg_roles WHERE rolname = '$group'")" != 1 ]; then
    echo "Nie ma grupy stanowisk $group: najpierw create-database.sh." >&2
    exit 3
fi
psql_run -v role="$role" -v station="$group" <<'SQL'
SELECT format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE INHERIT', :'role')
 WHERE NOT EXISTS (SELECT FROM pg_roles WHERE rolname = :'role') \gexec
GRANT :"station" TO :"role";
SQL

server=${host:-serwer}
[[ "$server" == /* ]] && server=serwer
cat <<TEXT
Gotowe: stanowisko $role (w grupie $group). Dalej:
  - hasło (nie zapisuje go ten skrypt):  psql -d $database -c '\\password $role'
  - na tym stanowisku plik ~/.pgpass (chmod 600), jeden wiersz:
      $server:${port:-5432}:$database:$role:HASŁO
  - adres bazy danych w ustawieniach stanowiska (albo --database):
      postgresql://$role@$server:${port:-5432}/$database?sslmode=verify-full&sslrootcert=/ścieżka/root.crt
TEXT
