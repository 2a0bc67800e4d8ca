#!/bin/sh
# Runs a test program in a throwaway PostgreSQL cluster of its own:
#   pg_virtualenv_test.sh PG_VIRTUALENV PROGRAM [ARGS...]
# Clusters started at the same moment, by tests side by side or by another
# build's, may pick the same port; a cluster that cannot start is tried again
# on another port, and only the program's own status is the test's.
pg_virtualenv="$1"
shift
started="$(mktemp -u)"
tries=0
while :; do
  port=$((20000 + $(od -An -N2 -tu2 /dev/urandom) % 20000))
  "$pg_virtualenv" -t -c "-p $port" sh -c 'touch "$0" && exec "$@"' "$started" "$@"
  status=$?
  if [ -e "$started" ]; then
    rm -f "$started"
    exit "$status"
  fi
  tries=$((tries + 1))
  if [ "$tries" -ge 5 ]; then
    echo "pg_virtualenv could not start a cluster" >&2
    exit 1
  fi
done
