#!/usr/bin/env bash
# Checks, by hand (never in CI), that the committed project sets up and builds on a fresh minimal
# Debian 12: makes a minbase Debian 12 system with debootstrap in a temporary folder, from Debian's
# own repositories only (bookworm, bookworm-updates, bookworm-security, at the mirror the machine's
# apt uses), adds the machine's local certificate authorities (/usr/local/share/ca-certificates),
# copies the checkout's HEAD in (git archive), and runs `bash scripts/setup.sh` and then
# `bash scripts/build.sh` there as root. Prints each step with its time, and the step where it
# stopped or that every step passed. Whatever it made is unmounted and removed at the end.
# Run as root: bash scripts/check-fresh-debian.sh   (ZARVO_JOBS, default 3, limits the build's jobs;
# TMPDIR, default /var/tmp, is where the system is made: it needs some 15 GB.)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${ZARVO_JOBS:-3}
[ "$(id -u)" = 0 ] || { echo "run as root" >&2; exit 2; }

# The mirrors of the host's apt sources that serve Debian 12 and its security updates, from the
# one-line format (sources.list, *.list) and the deb822 format (*.sources). Other sources the host
# carries (a newer Node.js, vendors' repositories) are not taken into the fresh system.
host_sources() { # prints "URI SUITE" for every enabled deb source
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed 's/#.*//; s/\[[^]]*\]//' "$f" | awk '$1 == "deb" { print $2, $3 }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() { if (types ~ /(^| )deb( |$)/ && enabled != "no") { n = split(uris, u, " "); m = split(suites, s, " "); for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j] } types = uris = suites = ""; enabled = "yes" }
         BEGIN { enabled = "yes" }
         /^[[:space:]]*#/ { next }
         /^[[:space:]]*$/ { flush(); next }
         tolower($1) == "types:" { $1 = ""; types = $0 }
         tolower($1) == "uris:" { $1 = ""; uris = $0 }
         tolower($1) == "suites:" { $1 = ""; suites = $0 }
         tolower($1) == "enabled:" { enabled = tolower($2) }
         END { flush() }' "$f"
  done
}
mirror_for() { # suite default
  local uri
  uri=$(host_sources | awk -v suite="$1" '$2 == suite { print $1; exit }')
  echo "${uri:-$2}"
}
mirror=$(mirror_for bookworm http://deb.debian.org/debian)
security_mirror=$(mirror_for bookworm-security http://deb.debian.org/debian-security)

work=$(mktemp -d "${TMPDIR:-/var/tmp}/zarvo-fresh-debian-XXXXXX")
target="$work/debian"
step=""
started=$(date +%s)

# Unmounts what the check mounted, ends the processes still running in the fresh system, and
# removes the folder, never through a file system that is still mounted below it.
mounted_below() {
  awk -v prefix="$target/" '$2 == substr(prefix, 1, length(prefix) - 1) || index($2, prefix) == 1 { print $2 }' /proc/mounts
}
cleanup() {
  local status=$? pid m left
  trap - EXIT INT TERM
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$target" ] && kill -KILL "$pid" 2>/dev/null || true
  done
  for m in $(mounted_below | sort -r); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  left=$(mounted_below)
  if [ -n "$left" ]; then
    echo "== Still mounted, $work is left in place: $left" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  if [ "$status" = 0 ]; then
    echo "== All steps passed in $(( $(date +%s) - started )) s"
  else
    echo "== FAILED at step: $step (exit status $status, after $(( $(date +%s) - started )) s)"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step_started=0
passed() {
  [ -z "$step" ] || echo "== Step passed: $step in $(( $(date +%s) - step_started )) s"
}
begin() {
  passed
  step=$1
  step_started=$(date +%s)
  echo "== Step: $step"
}
in_fresh_system() { # command line for bash inside the fresh system, in the copied checkout
  env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 ZARVO_JOBS="$jobs" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$target" /bin/bash -c "cd /root/zarvo-pdf && $1"
}

begin "debootstrap (minimal Debian 12 from $mirror in $target)"
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap ||
    { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap; }
fi
debootstrap --variant=minbase --include=ca-certificates bookworm "$target" "$mirror"

begin "configure the fresh system (Debian's sources only, local certificate authorities)"
cat >"$target/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security_mirror bookworm-security main
EOF
# apt's downloads run as root: the host's /dev/null may not be writable by other users.
echo 'APT::Sandbox::User "root";' >"$target/etc/apt/apt.conf.d/99sandbox-root"
# Services that packages install are not started inside the fresh system.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod 755 "$target/usr/sbin/policy-rc.d"
cp -L /etc/resolv.conf "$target/etc/resolv.conf"
for crt in /usr/local/share/ca-certificates/*.crt; do
  [ -f "$crt" ] && cp "$crt" "$target/usr/local/share/ca-certificates/"
done
mount -t proc proc "$target/proc"
mount -t sysfs sysfs "$target/sys"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
if mountpoint -q /dev/shm; then mount --bind /dev/shm "$target/dev/shm"; fi
chroot "$target" update-ca-certificates

begin "copy the checkout (git archive of HEAD $(git -C "$repo" rev-parse --short HEAD))"
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "note: uncommitted changes are not copied"
mkdir -p "$target/root/zarvo-pdf"
git -C "$repo" archive HEAD | tar x -C "$target/root/zarvo-pdf"

begin "bash scripts/setup.sh"
in_fresh_system "bash scripts/setup.sh"

begin "bash scripts/build.sh (ZARVO_JOBS=$jobs)"
in_fresh_system "bash scripts/build.sh"
passed
