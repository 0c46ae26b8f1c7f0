#!/usr/bin/env bash
# Starts the built program as scripts/run does, in a fresh profile; after 5 s
# it must still run and Log.txt must hold the header lines.
set -u
program="$1"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p "$profile/appdata"
cd "$profile"
env -u DISPLAY -u WAYLAND_DISPLAY -u COMMONPROGRAMFILES HOME="$profile" APPDATA="$profile/appdata" \
  XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" XDG_CACHE_HOME="$profile/cache" \
  LC_ALL=C QT_QPA_PLATFORM=offscreen "$program" >"$profile/out.txt" 2>&1 &
pid=$!
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "Velkaro+ ended within 5 s:"; cat "$profile/out.txt"; exit 1
fi
kill "$pid"
wait "$pid"
log="$profile/appdata/Velkaro+/Logs/Log.txt"
grep -q "=========== Velkaro+ log ===========" "$log" && grep -q "=========64bit application=========" "$log" || {
  echo "Log.txt lacks its header lines:"; cat "$log" 2>/dev/null; exit 1; }
