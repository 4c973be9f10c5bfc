#!/bin/sh
# Stands in for pkexec in the update tests. The program runs it as
#   test_elevation.sh ANSWER... HELPER DIGEST BYTES FILE ARGUMENT...
# where ANSWER is what happens at the approval prompt:
#   grant         the command runs
#   refuse        the prompt is dismissed: pkexec's exit code 126
#   fail          the authentication fails: pkexec's exit code 127
#   swap PAYLOAD  while the prompt is open another process of the user rewrites FILE with the
#                 bytes of PAYLOAD; then the command runs
# A granted command runs as pkexec runs it, with PKEXEC_UID naming the user who asked, in a user
# and mount namespace of its own where a binfmt_misc handler hands files that start with "MZ" to
# /bin/sh: the way a system with a handler for Windows programs runs an update executable. The
# handler exists only in that namespace.
set -e
case "$1" in
  refuse) exit 126 ;;
  fail) exit 127 ;;
  grant) shift ;;
  swap) cat "$2" > "$6"; shift 2 ;;
  *) exit 2 ;;
esac
PKEXEC_UID=$(id -u)
export PKEXEC_UID
exec unshare --user --map-root-user --mount sh -c '
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  echo ":zarvo-test-windows:M::MZ::/bin/sh:" > /proc/sys/fs/binfmt_misc/register
  exec "$@"' sh "$@"
