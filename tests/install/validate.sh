#!/bin/sh
# validate.sh TOOL ARGS... FILE: runs a validator on an installed file, or reports it skipped
# (exit 77) when the validator is not installed.
tool=$1
if ! command -v "$tool" > /dev/null; then
  echo "skipped: $tool is not installed (Debian package desktop-file-utils or appstream)"
  exit 77
fi
exec "$@"
