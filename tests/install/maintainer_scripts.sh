#!/bin/sh
# The package's maintainer scripts reload the udev rules when the package is configured and after
# it is removed, and leave udev alone otherwise. udevadm is a stand-in that logs its calls; where
# this machine runs no udev, the scripts are pointed at a stand-in for /run/udev.
set -eu
scripts=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/run-udev"
cat >"$work/bin/udevadm" <<STUB
#!/bin/sh
echo "\$*" >>"$work/calls"
STUB
chmod +x "$work/bin/udevadm"

expect() {  # SCRIPT ARGUMENT CALLS
    sed "s|/run/udev|$work/run-udev|g" "$scripts/$1" >"$work/script"
    rm -f "$work/calls"
    PATH="$work/bin:$PATH" sh "$work/script" "$2"
    calls=$(cat "$work/calls" 2>/dev/null || true)
    if [ "$calls" != "$3" ]; then
        echo "FAIL: $1 $2 called udevadm with:"
        echo "$calls"
        exit 1
    fi
}

reload="control --reload-rules
trigger --subsystem-match=hidraw --action=change"
expect postinst configure "$reload"
expect postrm remove "$reload"
expect postrm purge "$reload"
expect postrm upgrade ""
echo "maintainer scripts reload the udev rules"
