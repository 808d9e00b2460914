# Sourced by the scripts that run Windows programs: a headless X server and a
# fresh Wine prefix of this run's own, removed again on exit.
ktr_wine_start() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX="$(mktemp -d /tmp/ktr-wineprefix.XXXXXX)"
  if [ -z "${DISPLAY:-}" ]; then
    local n=97
    while [ -e "/tmp/.X${n}-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    KTR_XVFB_PID=$!
    export DISPLAY=":$n"
    sleep 1
  fi
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver64 -w 2>/dev/null || /usr/lib/wine/wineserver -w 2>/dev/null || true
}
ktr_wine_stop() {
  /usr/lib/wine/wineserver64 -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [ -n "${KTR_XVFB_PID:-}" ]; then kill "$KTR_XVFB_PID" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then rm -rf "$WINEPREFIX"; fi
}
