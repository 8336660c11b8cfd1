#!/bin/sh
# Another hidapi.dll loaded before VexoApi.dll (OtherHidapiFirst.c) over a
# virtual keypad made here.
#   OtherHidapiFirst.sh VEXOSIM_CTL PROGRAM OTHER_HIDAPI_DLL
set -eu
ctl=$1 program=$2 other=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
state=$(winepath -w "$work/keypad.state")
wine "$ctl" create "$state" --version 1.0 >/dev/null
VEXO_SIM_STATE=$state wine "$program" "$(winepath -w "$other")"
