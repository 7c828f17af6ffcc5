#!/bin/sh
# The installed sorvain-cli, run as whoever runs the tests (root on CI), keeps Config.json in the
# user's folder and never beside itself; a Config.json found there is named and left alone.
set -eu
stage=$1
work=$2
cli=$stage/usr/bin/sorvain-cli
beside=$stage/usr/bin/Config.json
fail() { echo "FAIL: $*"; cat "$work/err.txt"; exit 1; }

rm -rf "$work" "$beside"
mkdir -p "$work/home" "$work/run"
cd "$work/run"
run() { env -u XDG_CONFIG_HOME HOME="$work/home" "$cli" --simulate "$@" >"$work/out.txt" 2>"$work/err.txt"; }

run info --frame-size 24 --save-config || fail "save-config exited $?"
[ ! -e "$beside" ] || fail "Config.json was written beside the executable"
grep -q '"FrameSize": *1' "$work/home/.config/Sorvain/Config.json" ||
    fail "the user's Config.json does not hold the saved setting"

echo '{"FrameSize":0}' >"$beside"
run info --save-config || fail "run with a Config.json beside exited $?"
grep -qF "message: \"$beside\" is ignored: an installed program keeps its settings in \"$work/home/.config/Sorvain/Config.json\"." "$work/err.txt" ||
    fail "the Config.json beside the executable is not named"
[ "$(cat "$beside")" = '{"FrameSize":0}' ] || fail "the Config.json beside was changed"
grep -q '"FrameSize": *1' "$work/home/.config/Sorvain/Config.json" ||
    fail "the Config.json beside was read"
rm -f "$beside"
echo "installed Config.json is the user's own"
