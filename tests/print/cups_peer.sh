#!/bin/sh
# A private CUPS scheduler for the print tests: its own configuration folder and socket, and
# queues whose backend writes each job into DIR/out (job-N.pdf, with its options in
# job-N.options). Used by the native print tests and the GUI tests.
#   cups_peer.sh prepare DIR   writes the configuration; then run
#                              cupsd -f -c DIR/cupsd.conf -s DIR/cups-files.conf
#   cups_peer.sh queues DIR    adds the queues (the scheduler must be running)
set -eu
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)

case "$cmd" in
prepare)
  mkdir -p "$dir/conf/ppd" "$dir/spool" "$dir/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/bin/backend" "$dir/out"
  # The scheduler's own programs, with our backend beside them.
  for d in /usr/lib/cups/*; do
    b=$(basename "$d")
    [ "$b" = backend ] || ln -sfn "$d" "$dir/bin/$b"
  done
  mkdir -p "$dir/bin/filter"
  cat > "$dir/bin/backend/zarvotest" <<'SH'
#!/bin/sh
# Writes the job's document and options into the folder of the device address.
if [ $# -eq 0 ]; then echo 'direct zarvotest "Unknown" "Zarvo test queue"'; exit 0; fi
out="${DEVICE_URI#zarvotest:}"
printf '%s\n' "$5" > "$out/job-$1.options"
if [ $# -ge 6 ]; then cat "$6" > "$out/job-$1.part"; else cat > "$out/job-$1.part"; fi
mv "$out/job-$1.part" "$out/job-$1.pdf"
exit 0
SH
  chmod 700 "$dir/bin/backend/zarvotest"  # run as root: it writes into the test folder
  cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
DataDir /usr/share/cups
ServerBin $dir/bin
User lp
Group lp
SystemGroup lpadmin root
CONF
  cat > "$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing Off
WebInterface No
LogLevel warn
MaxJobs 0
PreserveJobHistory No
<Location />
Order allow,deny
Allow all
</Location>
CONF
  ;;
queues)
  export CUPS_SERVER="$dir/cups.sock"
  # The colour printer: A4 (default), Letter, Legal, A3; two trays; two-sided; 600 dpi.
  lpadmin -p zarvo-pdf -E -v "zarvotest:$dir/out" -P "$here/zarvo-color.ppd" 2>/dev/null
  # A grey printer with A4 and Letter only, one-sided, no trays, Letter by default.
  lpadmin -p Zarvo-Mono -E -v "zarvotest:$dir/out" -P "$here/zarvo-mono.ppd" 2>/dev/null
  # A queue that is stopped.
  lpadmin -p zarvo-stopped -E -v "zarvotest:$dir/out" -P "$here/zarvo-mono.ppd" 2>/dev/null
  cupsdisable zarvo-stopped
  lpadmin -d zarvo-pdf
  ;;
*)
  echo "usage: $0 prepare|queues DIR" >&2
  exit 2
  ;;
esac
