#!/bin/sh
# Installs the Debian packages the build needs, and those of the groups asked
# for, when missing. As root it runs apt-get; otherwise it prints the commands.
set -eu

# The four programs and the night generator.
packages="cmake make g++ pkg-config libcfitsio-dev"
# Extra groups, asked for by name: "$0 test", "$0 bench" or "$0 fuzz".
# test: esorex and the UVES recipes, since the integration tests run the real
# pipeline on what Pandrel lays out; csh and tcsh, since the CPL scripts are
# run under both C shells as well as bash. fuzz: its seed writer is built
# with the test support, so GoogleTest too.
for extra in "$@"; do
    case "$extra" in
        test) packages="$packages libgtest-dev esorex cpl-plugin-uves csh tcsh" ;;
        bench) packages="$packages time" ;;
        fuzz) packages="$packages libgtest-dev clang libclang-rt-14-dev" ;;
        *) echo "install-deps.sh: unknown group $extra" >&2; exit 2 ;;
    esac
done

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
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
