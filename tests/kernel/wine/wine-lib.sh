# What the Wine tests of a guest share: sourced after ../guest/lib.sh.

# Copies the package and the Wine prefix to the guest's own /tmp (Wine maps
# its DLLs from files, which 9p does not serve), points Wine at them and
# starts a wineserver that outlives the single programs.
#   start_wine PACKAGE PREFIX
start_wine() {
  cp -r "$1" /tmp/package && cp -r "$2" /tmp/wine-prefix || fail "cannot copy the package and the prefix"
  export HOME=/tmp WINEPREFIX=/tmp/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="cfgmgr32=n,b"
  # Wine 10 says on standard error when it has no runtime folder.
  export XDG_RUNTIME_DIR=/tmp/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  wineserver -p >/dev/null 2>&1 || fail "cannot start the wineserver"
}
