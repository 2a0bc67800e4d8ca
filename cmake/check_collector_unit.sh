#!/bin/sh
# Checks the collector's systemd unit as the package ships it:
#   check_collector_unit.sh UNIT VARNEL_BATCH MAN_PAGE
# systemd-analyze verify must find no fault in it, with VARNEL_BATCH in place
# of the installed program and MAN_PAGE as the page it names, and its
# exposure must stay low. Without systemd-analyze the test skips, and fails
# where CI=true.
set -eu
unit="$1"
batch="$2"
page="$3"

if ! command -v systemd-analyze >/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "systemd-analyze is missing: install systemd" >&2
    exit 1
  fi
  echo "Skipped: systemd-analyze is missing; install systemd"
  exit 0
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/man/man1"
cp "$page" "$scratch/man/man1/"
name="$(basename "$unit")"
sed "s#^ExecStart=varnel-batch #ExecStart=$batch #" "$unit" >"$scratch/$name"
run="--collector-name %i --config /etc/varnel/collector-%i.conf"
if ! grep -q "^ExecStart=$batch $run\$" "$scratch/$name"; then
  echo "$unit: no ExecStart=varnel-batch $run" >&2
  exit 1
fi

cd "$scratch"
status=0
faults="$(MANPATH="$scratch/man" systemd-analyze verify "./$name" 2>&1)" || status=$?
if [ "$status" -ne 0 ] || [ -n "$faults" ]; then
  echo "systemd-analyze verify $unit (status $status):" >&2
  echo "$faults" >&2
  exit 1
fi
echo "systemd-analyze verify: no fault"

# The exposure runs from 0 to 10; the unit rates 1.2. Above 2 a hardening
# setting was lost.
if ! systemd-analyze security --offline=yes --threshold=20 "./$name" >"$scratch/security" 2>&1; then
  cat "$scratch/security" >&2
  echo "the unit's exposure is over 2.0" >&2
  exit 1
fi
tail -n 1 "$scratch/security"
