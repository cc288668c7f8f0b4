#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# As root it runs apt-get; otherwise it prints the commands to run.
set -eu

# esorex and the UVES recipes: the integration test runs the real pipeline
# on what Pandrel lays out. csh and tcsh: the CPL scripts are run under both
# C shells as well as sh.
packages="cmake make g++ pkg-config libcfitsio-dev libgtest-dev esorex cpl-plugin-uves csh tcsh"
# Extra groups, asked for by name: "$0 bench" or "$0 fuzz".
for extra in "$@"; do
    case "$extra" in
        bench) packages="$packages time" ;;
        fuzz) packages="$packages clang libclang-rt-14-dev" ;;
        *) echo "install-deps.sh: unknown group $extra" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    echo "install-deps.sh: installing$missing"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
else
    echo "install-deps.sh: these Debian packages are missing:$missing"
    echo "Install them as root with:"
    echo "  apt-get update"
    echo "  DEBIAN_FRONTEND=noninteractive apt-get install -y$missing"
    exit 1
fi
