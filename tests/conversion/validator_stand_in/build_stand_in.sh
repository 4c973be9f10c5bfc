#!/bin/sh
# Compiles the validator stand-in into OUT/veraPDF/bin/cli.jar (the place the program looks for the
# validator beside itself).
set -eu
src="$1"
out="$2"
classes="$out/validator-classes"
rm -rf "$classes"
mkdir -p "$classes" "$out/veraPDF/bin"
javac -d "$classes" "$src"
jar cf "$out/veraPDF/bin/cli.jar" -C "$classes" .
rm -rf "$classes"
