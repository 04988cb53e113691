#!/usr/bin/env bash
# Cross-builds the installed Net-SNMP version as a static library for Windows, from Debian's
# source package of that version, into CACHE_DIR (outside the repository). A cache that already
# holds this version's build is left as it is; concurrent callers wait for one another.
# Usage: build_netsnmp.sh CACHE_DIR
# Result: CACHE_DIR/<version>/lib/libnetsnmp.a and CACHE_DIR/<version>/include.
set -euo pipefail
cache="$1"
host=x86_64-w64-mingw32

version=$(dpkg-query -W -f='${source:Version}' libsnmp-dev)
out="$cache/$version"
[[ -f "$out/done" ]] && exit 0
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
[[ -f "$out/done" ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"

# The source package comes through a deb-src entry for the suite the system installs from.
download() {
  (cd "$cache/download" && apt-get source --download-only "net-snmp=$version" >/dev/null)
}
mkdir -p "$cache/download"
if ! ls "$cache/download"/net-snmp_*.dsc >/dev/null 2>&1 && ! download 2>/dev/null; then
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "adding a deb-src entry for $suite"
  $sudo tee /etc/apt/sources.list.d/corvane-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -qq
  download
fi

rm -rf "$out"
mkdir -p "$out"
# The worker defines these entry points itself (src/worker): its crypto entry points on CryptoAPI
# and the ids of its own range. A static link has no symbol interposition, so the library's
# definitions are weak and give way to the worker's; the library's calls to them, those inside
# the defining object included, then reach the worker's.
for name in generate_Ku sc_init sc_random sc_generate_keyed_hash sc_check_keyed_hash sc_hash \
  sc_encrypt sc_decrypt sc_get_properlength sc_get_proper_priv_length snmp_get_next_reqid \
  snmp_get_next_msgid; do
  echo "#pragma weak $name"
done >"$out/worker_entry_points.h"
dpkg-source --no-check -x "$cache/download"/net-snmp_*.dsc "$out/src" >/dev/null
cd "$out/src"
CFLAGS="-O2 -include $out/worker_entry_points.h" ./configure --host=$host --build=x86_64-linux-gnu --with-defaults \
  --disable-agent --disable-applications --disable-manuals --disable-scripts --disable-mibs \
  --disable-mib-loading --disable-embedded-perl --without-perl-modules --with-openssl=internal \
  --disable-shared --enable-static --with-out-transports="TCP Unix Callback Alias" >"$out/configure.log" 2>&1 ||
  { tail -20 "$out/configure.log" >&2; exit 1; }
make -C snmplib -j "$(nproc)" >"$out/make.log" 2>&1 || { tail -20 "$out/make.log" >&2; exit 1; }
mkdir -p "$out/lib"
cp snmplib/.libs/libnetsnmp.a "$out/lib/"
cp -r include "$out/include"
cd "$out"
rm -rf src ./*.tar.*
touch "$out/done"
