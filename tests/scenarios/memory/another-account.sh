#!/bin/bash
# another-account.sh <memory_scenarios.exe> <order>: set up by one account, removed by another,
# in a prefix of wine-run's (wine-run <this script> ...). Another account is played as its
# logon would: the server stops, the prefix's HKCU hive (user.reg) is swapped, the server
# starts again. Orders:
#   other-removes  A sets up, B (a fresh account) removes
#   both-set-up    A sets up, B sets up over A's installation, A removes
#   ini            as other-removes, with the installation in its settings file
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../support/wine-env"
exe=$1
order=$2
account_a=$KVX_RUN_DIR/user-a.reg
account_b=$KVX_RUN_DIR/user-b.reg

phase() {
  echo "== account ${current}: $1"
  KVX_ACCOUNT_SCRIPT=1 "$KVX_WINE" "$exe" --gtest_filter="AccountSwap.$1" --gtest_brief=1
}

# Logs the current account off (its hive saved as $1) and another on (hive $2, or a fresh one).
current=A
swap() {
  "$KVX_WINESERVER" -k 2>/dev/null || true
  "$KVX_WINESERVER" -w 2>/dev/null || true
  cp "$WINEPREFIX/user.reg" "$1"
  cp "${2:-$KVX_TEMPLATE/user.reg}" "$WINEPREFIX/user.reg"
  "$KVX_WINESERVER" -p30
  rm -f "$KVX_RUN_DIR/tmp/sleeper.swap"
  [ -f "$KVX_SLEEPER" ] && kvx_start_sleeper "$KVX_SLEEPER" "$KVX_RUN_DIR/tmp/sleeper.swap" >/dev/null
  current=$3
}

case $order in
  other-removes)
    phase PlantTheWorld
    phase SetUp
    swap "$account_a" "" B
    phase UninstallLeavesTheWorldAsBefore
    ;;
  both-set-up)
    phase PlantTheWorld
    phase SetUp
    swap "$account_a" "" B
    phase SetUp
    swap "$account_b" "$account_a" A
    phase UninstallLeavesTheWorldAsBefore
    # B's own settings key stays in B's hive: no other account can reach it
    grep -q '^\[Software\\\\Kolvex' "$account_b" || { echo "B's settings key is missing from its hive" >&2; exit 1; }
    ;;
  ini)
    phase PlantTheWorldInIniMode
    phase SetUp
    swap "$account_a" "" B
    phase UninstallLeavesTheWorldAsBefore
    ;;
  *)
    echo "another-account.sh: unknown order $order" >&2
    exit 2
    ;;
esac
echo "== ${order}: passed"
