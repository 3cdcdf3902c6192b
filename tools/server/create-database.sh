#!/usr/bin/env bash
# Prepares a centre's PostgreSQL server for its stations: the database (UTF-8), the role
# that owns its tables, the role stations log in as with only the rights they need, and the
# tables themselves, made by the program's own migrations (tarvolin-migrate) as the owner.
# Run it as the server's superuser, e.g. on the server: sudo -u postgres ./create-database.sh
# Running it again is harmless: what exists is kept, and the rights are set anew (do that
# after a newer program's tarvolin-migrate). Its migration keeps in schema_version the oldest
# program version that can still use the tables, so stations not upgraded yet go on working
# while it only added to them, and are told which version they need otherwise.
#
#   --database NAME     the database (tarvolin)
#   --owner ROLE        owns the database and its tables; cannot log in (tarvolin_owner)
#   --station ROLE      what stations log in as (tarvolin_station)
#   --allow-delete      stations may delete examinations (by default they may not)
#   --migrate PROGRAM   tarvolin-migrate to use (default: on PATH, else build/release/)
#   --host HOST, --port PORT, --superuser NAME
#                       where psql and tarvolin-migrate connect (default: libpq's: the local
#                       socket, 5432, the login name)
# Passwords are never given here: set the station role's with psql's \password, and keep it
# in each station's ~/.pgpass.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

database=tarvolin
owner=tarvolin_owner
station=tarvolin_station
allow_delete=false
migrate=""
host=""
port=""
superuser=""
while [ $# -gt 0 ]; do
    case "$1" in
        --database) database=$2; shift 2 ;;
        --owner) owner=$2; shift 2 ;;
        --station) station=$2; shift 2 ;;
        --allow-delete) allow_delete=true; shift ;;
        --migrate) migrate=$2; shift 2 ;;
        --host) host=$2; shift 2 ;;
        --port) port=$2; shift 2 ;;
        --superuser) superuser=$2; shift 2 ;;
        *) echo "Nieznana opcja: $1" >&2; exit 2 ;;
    esac
done
for name in "$database" "$owner" "$station"; do
    if ! [[ "$name" =~ ^[a-z_][a-z0-9_]*$ ]]; then
        echo "Nazwy bazy i ról: małe litery, cyfry i _ ($name)." >&2
        exit 2
    fi
done
if [ -z "$migrate" ]; then
    migrate=$(command -v tarvolin-migrate || true)
    [ -n "$migrate" ] || migrate="$here/../../build/release/tarvolin-migrate"
fi
if [ ! -x "$migrate" ]; then
    echo "Nie ma programu tarvolin-migrate ($migrate): zbuduj program (./run) albo podaj --migrate." >&2
    exit 2
fi

connection=()
[ -n "$host" ] && connection+=(-h "$host")
[ -n "$port" ] && connection+=(-p "$port")
[ -n "$superuser" ] && connection+=(-U "$superuser")
psql_run() {
    psql -X -q -v ON_ERROR_STOP=1 "${connection[@]}" -v database="$database" -v owner="$owner" \
        -v station="$station" -v allow_delete="$allow_delete" "$@"
}

# Percent-encodes a value for a location.
encode() {
    local LC_ALL=C
    local text=$1 out="" c i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        case "$c" in
            [a-zA-Z0-9._~-]) out+=$c ;;
            *) out+=$(printf '%%%02X' "'$c") ;;
        esac
    done
    printf '%s' "$out"
}

echo "1/3 Role i baza danych $database"
psql_run -d postgres -f "$here/database.sql"

echo "2/3 Tabele (tarvolin-migrate jako $owner)"
location="postgresql://"
[ -n "$superuser" ] && location+="$(encode "$superuser")@"
location+="/$database"
query=()
[ -n "$host" ] && query+=("host=$(encode "$host")")
[ -n "$port" ] && query+=("port=$port")
if [ ${#query[@]} -gt 0 ]; then
    location+="?$(IFS='&'; echo "${query[*]}")"
fi
# The superuser's session takes the owner's role, so the tables belong to the owner.
PGOPTIONS="-c role=$owner" "$migrate" --database "$location"

echo "3/3 Uprawnienia roli $station"
psql_run -d "$database" -f "$here/rights.sql"

server=${host:-serwer}
[[ "$server" == /* ]] && server=serwer
cat <<TEXT

Gotowe. Dalej:
  - hasło stanowisk (nie zapisuje go ten skrypt):  psql -d $database -c '\\password $station'
  - na każdym stanowisku plik ~/.pgpass (chmod 600), jeden wiersz:
      $server:${port:-5432}:$database:$station:HASŁO
  - adres bazy danych w ustawieniach stanowiska (albo --database):
      postgresql://$station@$server:${port:-5432}/$database?sslmode=verify-full&sslrootcert=/ścieżka/root.crt
TEXT
