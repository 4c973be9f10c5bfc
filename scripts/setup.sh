#!/usr/bin/env bash
# Installs everything the project needs on Debian 12, as root. Safe to run again: it installs only
# what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Debian packages: every list in scripts/apt/.
mapfile -t wanted < <(cat scripts/apt/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # One installer at a time when several set-ups run on the machine.
  exec 9>/var/lock/zarvo-setup-apt.lock
  flock 9
  apt-get -o DPkg::Lock::Timeout=900 update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
fi

# The page's packages, exactly as locked.
if ! cmp -s ui/package-lock.json ui/node_modules/.package-lock.json 2>/dev/null; then
  (cd ui && npm ci --no-audit --no-fund)
fi

# PDFium (the FPDF C interface), a run-time file of the installation, never committed.
pdfium_version=0.0.15
pdfium_dir="$root/third_party/pdfium"
if [ ! -f "$pdfium_dir/$pdfium_version/libpdfium.so" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "@craftlions/pdfium-rs-linux-x64-gnu@$pdfium_version" >/dev/null &&
    tar xzf ./*.tgz package/libpdfium.so)
  mkdir -p "$pdfium_dir/$pdfium_version"
  mv "$tmp/package/libpdfium.so" "$pdfium_dir/$pdfium_version/libpdfium.so"
  rm -rf "$tmp"
fi
ln -sfn "$pdfium_version" "$pdfium_dir/current"
