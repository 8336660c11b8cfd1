#!/bin/sh
# pip installs the vexo package from a copy of its folder into a fresh venv,
# without an index, and the package's tests run from there: the installed
# metadata's version is the package's and the library's, and the package is
# the venv's, over the library that VEXO_LIBRARY names. The venv sees the
# system's packages for pytest and the build backend (Debian's setuptools
# and wheel).
#   VenvTest.sh PYTHON3 PACKAGE_DIR TESTS_DIR LIBRARY
set -eu
python3=$1 package=$2 tests=$3 library=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -R "$package" "$work/source"
rm -rf "$work/source/vexo/__pycache__" "$work/source/vexo/_library_path.py"
"$python3" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install -q --no-index --no-build-isolation --no-cache-dir --disable-pip-version-check \
  "$work/source" ||
  { echo "pip could not install the package"; exit 1; }

VEXO_LIBRARY=$library
export VEXO_LIBRARY
cd "$work"
found=$("$work/venv/bin/python" -c 'import importlib.metadata as m, vexo
print(vexo.__file__, m.version("vexo"), vexo.__version__, vexo.library_version(), vexo.library_path())')
case $found in
  "$work/venv/lib/python3"*"/site-packages/vexo/__init__.py $VEXO_EXPECTED_VERSION $VEXO_EXPECTED_VERSION $VEXO_EXPECTED_VERSION $library") ;;
  *) echo "the venv's package: $found"; exit 1 ;;
esac
"$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$tests"
