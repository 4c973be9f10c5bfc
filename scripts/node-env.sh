# The project's Node.js and npm, which scripts/setup.sh installs below third_party/node: sourced by
# the project's scripts, whose `use_project_node <repository folder>` puts them first on PATH for
# the script and its children. The system's node is left as it is. The official Node.js build
# trusts only the certificate authorities compiled into it, so it is also told to trust the
# system's store (Debian's ca-certificates), as Debian's own node does.
use_project_node() {
  zarvo_node_bin="$1/third_party/node/current/bin"
  if [ ! -x "$zarvo_node_bin/node" ] || [ ! -x "$zarvo_node_bin/npm" ]; then
    echo "The project's Node.js is missing ($zarvo_node_bin): run scripts/setup.sh" >&2
    return 1
  fi
  PATH="$zarvo_node_bin:$PATH"
  export PATH
  if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
    export NODE_EXTRA_CA_CERTS
  fi
}
