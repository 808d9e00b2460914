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
  ktr_wineserver -w
  # One persistent server, with Wine's own services started here, for the
  # whole run: a test started while the previous server shuts down can fail
  # to launch, and services started by a test would hold on to its output.
  ktr_wineserver -p
  /usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null || true
}
ktr_wineserver() {
  if [ -x /usr/lib/wine/wineserver64 ]; then /usr/lib/wine/wineserver64 "$@"; else /usr/lib/wine/wineserver "$@"; fi >/dev/null 2>&1 </dev/null || true
}
ktr_wine_stop() {
  ktr_wineserver -k
  if [ -n "${KTR_XVFB_PID:-}" ]; then kill "$KTR_XVFB_PID" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    # The server keeps its socket in a folder named after the prefix's device
    # and inode under /tmp/.wine-<uid>; it would stay behind after every run.
    local server_dir
    server_dir="/tmp/.wine-$(id -u)/server-$(stat -c %D "$WINEPREFIX")-$(printf '%x' "$(stat -c %i "$WINEPREFIX")")"
    rm -rf "$WINEPREFIX" "$server_dir"
    rmdir "/tmp/.wine-$(id -u)" 2>/dev/null || true
  fi
}
