# The shipped Windows downloader under Wine against the keypad served as a USB
# gadget: its probe reads Wine's Raw Input list, which Wine's HID bus fills
# from the hidraw node; VexoApi.dll and the loader layer reach the keypad
# through hidapi's real Windows backend (vexo-hidapi.dll of the package), which
# starts under Wine 8.0 with the test-only cfgmgr32.dll beside it.
#   sh tests/kernel/wine/update-over-wine.sh BUILD PACKAGE PREFIX
# BUILD: the Linux build tree (vexosim-ctl, vexosim-gadget, sample firmware);
# PACKAGE: the unpacked Windows zip with the shim in its bin folder; PREFIX:
# a Wine prefix made on the host (made in the guest it takes minutes).
# The output is that of the Linux kernel test update-keeps-settings but for
# the keypad's texts, which Wine's HID bus gives: Wine 8 (Debian 12) takes
# them from the hidraw node, "hidraw" for the manufacturer and the kernel's
# name of the device ("Vexo Vexo Keypad") for the product; Wine 10 (Debian
# 13) gives the USB device's own, "Vexo" and "Vexo Keypad". The expected
# output holds Wine 8's; Wine 10's are put in their place before comparing.
. "$(dirname "$0")/../guest/lib.sh"
package=$2
prefix=$3

# Wine maps its DLLs from files, which 9p does not serve: both on the
# guest's own /tmp.
cp -r "$package" /tmp/package && cp -r "$prefix" /tmp/wine-prefix || fail "cannot copy the package and the prefix"
export HOME=/tmp WINEPREFIX=/tmp/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="cfgmgr32=n,b"
# Wine 10 says on standard error when it has no runtime folder.
export XDG_RUNTIME_DIR=/tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# wine64 itself: the wine wrapper asks for wine32 on standard error.
program=/usr/lib/wine/wine64
wineserver -p >/dev/null 2>&1 || fail "cannot start the wineserver"

"$ctl" create "$state" --firmware "$old_firmware" || fail "cannot create the keypad"
store_known_settings
start_gadget
wait_for_hidraw 09BF
cp "$new_firmware" firmware-2.0.txt
run_program update /tmp/package/bin/ZintalDownloaderUtility.exe -p ZINTAL -f firmware-2.0.txt
cr=$(printf '\r')
sed -i "s/^manufacture Vexo$cr\$/manufacture hidraw$cr/; s/^product Vexo Keypad$cr\$/product Vexo Vexo Keypad$cr/" update.out
expect_output update update-over-wine.out
expect_exit_code update 1
expect_shown mode=application product_id=0x09bf firmware_version=2.0
expect_known_settings_stored
expect_verified "$new_firmware"
wineserver -k >/dev/null 2>&1
finish
