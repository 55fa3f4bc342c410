#!/usr/bin/env bash
# Creates an embedded Firebird database from one of the schema scripts (after the
# objects every database holds, Comum.sql in the same folder; then the topic scripts of
# the folder named after the script, schema/DADOS/*.sql for schema/DADOS.sql, in name order):
#   scripts/create-database.sh schema/DADOS.sql demo/Base/DADOS.FDB
# Refuses to touch a database that exists already.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <schema.sql> <database.fdb>" >&2
  exit 2
fi
sql="$(realpath "$1")"
fdb="$(realpath -m "$2")"
[ -f "$sql" ] || { echo "$sql: no such script" >&2; exit 1; }
[ -e "$fdb" ] && { echo "$fdb exists already; not recreated" >&2; exit 1; }
case "$fdb$sql" in *"'"*) echo "paths with a quote are not supported" >&2; exit 1;; esac

topics=""
LC_COLLATE=C  # the same name order as the tests' database builder
for topic in "${sql%.sql}"/*.sql; do
  [ -f "$topic" ] && topics+="INPUT '$topic';"$'\n'
done

mkdir -p "$(dirname "$fdb")"
# A path without host name opens the database in-process (embedded engine): no server,
# and the user name is taken as given.
if ! isql-fb -q -bail -user SYSDBA <<SQL
SET SQL DIALECT 3;
CREATE DATABASE '$fdb' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;
INPUT '$(dirname "$sql")/Comum.sql';
INPUT '$sql';
$topics
COMMIT;
SQL
then
  rm -f "$fdb"
  echo "creating $fdb from $sql failed" >&2
  exit 1
fi
echo "created $fdb"
