#!/bin/sh
# Runs the maintainer scripts of the package in PACKAGE_DIR as dpkg would on
# an install, an upgrade, a removal, a purge and an install again, against a
# copy of /etc in a mount namespace of their own, with no systemd to call:
# the user varnel must be made once and stay.
#   check_maintainer_scripts.sh PACKAGE_DIR
# Needs root, as dpkg does; without it the test skips, and fails where
# CI=true.
set -eu

if [ "${1:-}" = --inside ]; then
  scratch="$2"
  control="$scratch/control"
  fail() {
    echo "$*" >&2
    exit 1
  }
  cp -a /etc "$scratch/etc"
  mount --bind "$scratch/etc" /etc
  if [ -d /run/systemd ]; then
    mount -t tmpfs tmpfs /run/systemd
  fi

  "$control/postinst" configure
  entry="$(getent passwd varnel)" || fail "postinst made no user varnel"
  echo "made: $entry"
  IFS=: read -r _ _ uid gid _ home shell <<END
$entry
END
  [ "$uid" -lt 1000 ] || fail "varnel is no system user: $entry"
  [ "$(getent group varnel | cut -d: -f3)" = "$gid" ] || fail "varnel's group is not varnel: $entry"
  [ "$home" = /var/lib/varnel ] || fail "varnel's home is not /var/lib/varnel: $entry"
  case "$shell" in
    */nologin | */false) ;;
    *) fail "varnel may log in: $entry" ;;
  esac
  [ "$(stat -c '%a %U %G' /etc/varnel)" = "750 root varnel" ] ||
    fail "/etc/varnel is not 750 root:varnel: $(stat -c '%a %U %G' /etc/varnel)"

  # An upgrade finds everything there and changes nothing.
  "$control/postinst" configure 1.0.0
  [ "$(getent passwd varnel)" = "$entry" ] || fail "the upgrade changed varnel: $(getent passwd varnel)"

  echo "database = /var/lib/varnel/calls.db" >/etc/varnel/collector-site1.conf
  "$control/prerm" remove
  "$control/postrm" remove
  [ "$(getent passwd varnel)" = "$entry" ] || fail "the removal took the user varnel"
  "$control/postrm" purge
  [ "$(getent passwd varnel)" = "$entry" ] || fail "the purge took the user varnel"
  [ -f /etc/varnel/collector-site1.conf ] || fail "the purge took a collector's configuration"
  rm /etc/varnel/collector-site1.conf
  "$control/postrm" purge
  [ ! -e /etc/varnel ] || fail "the purge left /etc/varnel empty"

  "$control/postinst" configure
  [ "$(getent passwd varnel)" = "$entry" ] || fail "an install after the purge changed varnel"
  [ -d /etc/varnel ] || fail "an install after the purge made no /etc/varnel"
  echo "the user varnel was made on install and kept on removal and purge"
  exit 0
fi

missing() {
  if [ "${CI:-}" = true ]; then
    echo "$1" >&2
    exit 1
  fi
  echo "Skipped: $1"
  exit 0
}
[ "$(id -u)" -eq 0 ] || missing "the maintainer scripts run as root, as dpkg runs them"
command -v unshare >/dev/null || missing "unshare is missing: install util-linux"
command -v adduser >/dev/null || missing "adduser is missing: install adduser"

package="$(ls "$1"/varnel_*.deb)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb --control "$package" "$scratch/control"
unshare --mount --propagation private sh "$0" --inside "$scratch"
