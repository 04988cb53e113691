#!/usr/bin/env bash
# Cross-builds the installed Net-SNMP version as a static library for Windows, from Debian's
# source package of that version, into CACHE_DIR (outside the repository). A cache that already
# holds this version's build is left as it is; concurrent callers wait for one another.
# Usage: build_netsnmp.sh CACHE_DIR
# Result: CACHE_DIR/<version>/lib/libnetsnmp.a and CACHE_DIR/<version>/include.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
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
cflags="-O2 -include $out/worker_entry_points.h"
options=(--host=$host --build=x86_64-linux-gnu --with-defaults --disable-agent
  --disable-applications --disable-manuals --disable-scripts --disable-mibs --disable-mib-loading
  --disable-embedded-perl --without-perl-modules --with-openssl=internal --disable-shared
  --enable-static --with-out-transports="TCP Unix Callback Alias")
# configure asks some 770 questions one compile at a time: minutes of one core, the longest chain
# of a test run on a busy machine. Its answers for this Net-SNMP, these options and this toolchain
# are kept beside this script, and it then asks only the few it cannot keep. Answers made for
# anything else are not used, and the run leaves new ones in config.cache.keep to put there.
kept="$here/netsnmp-configure.cache"
# What the answers depend on: the version, the options and flags, the compiler and the headers.
answers_key() {
  local compiler package
  compiler=$(readlink -f "$(command -v $host-gcc)") || compiler=none
  package=$(dpkg-query -S "$compiler" 2>/dev/null | cut -d: -f1) || package=none
  printf '# net-snmp %s; options %s; %s %s; %s\n' "$version" \
    "$(printf '%s\n' "${cflags//$out/OUT}" "${options[@]}" | md5sum | cut -c1-32)" "$compiler" \
    "$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || echo unknown)" \
    "$(dpkg-query -W -f='${Package} ${Version}; ' mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 \
      2>/dev/null || echo unknown)"
}
key=$(answers_key)
run_configure() {
  CFLAGS="$cflags" ./configure --cache-file=config.cache "${options[@]}" >"$out/configure.log" 2>&1
}
if [[ -f "$kept" && "$(head -1 "$kept")" == "$key" ]]; then
  # The one answer tied to this build's folder: the CFLAGS configure was run with.
  tail -n +2 "$kept" | sed "s|^ac_cv_env_CFLAGS_value=.*|ac_cv_env_CFLAGS_value='$cflags'|" \
    >config.cache
  if ! run_configure; then
    # An environment that sets other compiler variables, say.
    echo "configure refused its kept answers (configure.log.kept): asking them all"
    mv "$out/configure.log" "$out/configure.log.kept"
    rm -f config.cache
  fi
else
  echo "configure's kept answers are for another Net-SNMP, options or toolchain: asking them all"
fi
[[ -f config.cache ]] || run_configure || { tail -20 "$out/configure.log" >&2; exit 1; }
# Where programs were found is this machine's, and cheap to find again.
{
  echo "$key"
  sed -e "s|^ac_cv_env_CFLAGS_value=.*|ac_cv_env_CFLAGS_value=|" -e "/^ac_cv_path_/d" \
    -e "/^ac_cv_prog_/d" config.cache
} >"$out/config.cache.keep"
make -C snmplib -j "$(nproc)" >"$out/make.log" 2>&1 || { tail -20 "$out/make.log" >&2; exit 1; }
mkdir -p "$out/lib"
cp snmplib/.libs/libnetsnmp.a "$out/lib/"
cp -r include "$out/include"
cd "$out"
rm -rf src ./*.tar.*
touch "$out/done"
