#!/usr/bin/env bash
# Runs a test program on its own Xvfb screen of the given depth:
#   xvfb.sh <depth> <program> [args...]
# The screen is 1280x1024 unless QY_XVFB_SIZE names another (1024x768).
# QY_XVFB_WM names a window manager's command line to run on the screen
# first, as on a user's desktop ("openbox --config-file FILE"); empty or
# "none": no window manager. The program starts once the manager says on the
# root window that it runs (_NET_SUPPORTING_WM_CHECK).
# Exit status 77 (skipped) when Xvfb or xauth is not installed, or as the
# program's own; in CI (CI set), where scripts/setup.sh installs every tool,
# a skip fails instead (1).
#
# The server picks a free display itself (-displayfd): no two runs race for
# one, so screens run side by side. It listens on local sockets only, and a
# client needs the run's own cookie (as xvfb-run gives it).
set -euo pipefail
depth="$1"
shift
skipped() {
  case "${CI:-}" in
    '' | 0 | false) exit 77 ;;
  esac
  echo "xvfb.sh: a skip in CI, where scripts/setup.sh installs every tool, fails"
  exit 1
}
wm="${QY_XVFB_WM:-none}"
[ -z "$wm" ] && wm=none
tools=(Xvfb xauth)
if [ "$wm" != none ]; then
  read -r -a wm_command <<<"$wm"
  tools+=("${wm_command[0]}" xprop)
fi
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "xvfb.sh: $tool is missing (scripts/setup.sh installs it)"
    skipped
  fi
done
private="$(mktemp -d "${TMPDIR:-/tmp}/qy-xvfb.XXXXXX")"
server=""
manager=""
finish() {
  if [ -n "$manager" ]; then
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$private"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
touch "$private/server" "$private/client"
cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
# The server loads every entry of its file whatever display it names; the
# client's file gets the display once the server tells it.
xauth -q -f "$private/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
# -noreset: the server stays as it is when its last client leaves; else it
# resets then, and a connection made during the reset is refused (a suite
# that closes its connections and the next that opens them meet it).
mkfifo "$private/display"
Xvfb -displayfd 9 -auth "$private/server" -nolisten tcp -noreset \
  -screen 0 "${QY_XVFB_SIZE:-1280x1024}x${depth}" 9>"$private/display" \
  >"$private/server.log" 2>&1 &
server=$!
# The number comes once the server accepts connections; nothing comes when
# it fails to start.
number=""
read -r -t 60 number <"$private/display" || true
if [ -z "$number" ]; then
  echo "xvfb.sh: Xvfb did not start:"
  cat "$private/server.log"
  exit 1
fi
xauth -q -f "$private/client" add ":$number" MIT-MAGIC-COOKIE-1 "$cookie"
if [ "$wm" != none ]; then
  DISPLAY=":$number" XAUTHORITY="$private/client" "${wm_command[@]}" \
    >"$private/manager.log" 2>&1 &
  manager=$!
  # A manager says it runs by naming its check window on the root window.
  ready=""
  for _ in $(seq 600); do
    if DISPLAY=":$number" XAUTHORITY="$private/client" \
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      ready=1
      break
    fi
    if ! kill -0 "$manager" 2>/dev/null; then
      echo "xvfb.sh: the window manager ($wm) ended at its start:"
      cat "$private/manager.log"
      exit 1
    fi
    sleep 0.05
  done
  if [ -z "$ready" ]; then
    echo "xvfb.sh: the window manager ($wm) did not say it runs within 30 s"
    exit 1
  fi
fi
status=0
DISPLAY=":$number" XAUTHORITY="$private/client" "$@" || status=$?
[ "$status" -eq 77 ] && skipped
exit "$status"
