#!/bin/sh
# Makes the test PKI in DIR: a test CA and a certificate for localhost, 127.0.0.1 and ::1; a
# certificate of the same CA for another name; and a certificate for localhost from a second CA
# that the tests never trust.
# Usage: make_test_pki.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
mkca() { # name cn
  openssl req -x509 $ec -keyout "$1.key" -out "$1.crt" -days 2 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
mkleaf() { # name ca san
  openssl req $ec -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial -days 2 -out "$1.crt" -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
mkca ca "Zarvo Test CA"
mkca rogue-ca "Zarvo Rogue CA"
mkleaf server ca "DNS:localhost,IP:127.0.0.1,IP:::1"
mkleaf other-name ca "DNS:other-name.invalid"
mkleaf rogue-server rogue-ca "DNS:localhost,IP:127.0.0.1,IP:::1"
