#!/bin/sh
# Runs a command on a D-Bus session bus of its own that activates nothing, so
# notification tests reach only the server they start themselves, never the
# user's desktop.
set -eu
dir=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bus-XXXXXX")
cat > "$dir/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile &
daemon=$!
trap 'kill $daemon 2>/dev/null; rm -rf "$dir"' EXIT INT TERM
for _ in $(seq 1 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
status=0
DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" "$@" || status=$?
exit $status
