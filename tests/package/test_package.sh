#!/usr/bin/env bash
# Builds the Debian package and checks it: its desktop files, hardening and declared
# libraries, then installs it with apt, runs the installed program as an ordinary user in
# a network namespace of its own, and purges it again. Needs root.
# Usage: test_package.sh PROJECT-VERSION [CMAKE-BUILT-PROGRAM BUILD-TYPE]
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$1
built=${2:-}
build_type=${3:-}

app_id=invalid.subnetchat.Subnetchat
program=/usr/bin/subnetchat
ns=subnetchat-package-test
address=10.77.25.1
apt_get=(apt-get -y -qq -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
ok() { echo "ok: $*"; }

[ "$(id -u)" -eq 0 ] || fail "needs root: it installs a package and makes a network namespace"

# One run at a time on a machine: runs share the package and the namespace's name.
mkdir -p /run/lock
exec 9>/run/lock/subnetchat-package-test.lock
flock -w 600 9 || fail "another run of this test holds /run/lock/subnetchat-package-test.lock"

work=$(mktemp -d /tmp/subnetchat-package-test.XXXXXX)
chmod 755 "$work"
started=()
installed_here=
cleanup() {
    local pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
    [ -z "$installed_here" ] || "${apt_get[@]}" purge subnetchat >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- The package, before it is installed -------------------------------------------

deb=$("$source_dir/scripts/package" "$work/out")
# A release build makes only what ships: not one source of the benchmarks or the tests.
log="$work/out/package.log"
grep -qE -- ' -c [^ ]*/main\.cpp( |$)' "$log" || fail "the package build log shows no compiler command for main.cpp"
extra=$(grep -oE -- ' -c [^ ]*/(bench|tests)/[^ ]*' "$log" || true)
[ -z "$extra" ] || fail "the package build compiled what it does not ship:$extra"
ok "the package build compiled nothing of bench/ or tests/"
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "subnetchat_${version}_${arch}.deb" ] || fail "made $deb, not subnetchat_${version}_${arch}.deb"
[ "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)" = "$version" ] \
    || fail "debian/changelog's version is not CMake's $version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not debian/changelog's $version"
root="$work/root"
dpkg-deb -x "$deb" "$root"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
desktop="$root/usr/share/applications/$app_id.desktop"
icon="$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
manual="$root/usr/share/man/man1/subnetchat.1.gz"
for file in "$root$program" "$desktop" "$icon" "$metainfo" "$manual" "$root/usr/share/doc/subnetchat/copyright"; do
    [ -f "$file" ] || fail "the package lacks ${file#"$root"}"
done
latest_release=$(grep -o -m1 '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
[ "$latest_release" = "$version" ] || fail "the metainfo's latest release is $latest_release, not $version"
ok "version $version in debian/changelog, CMake, the package and the metainfo; every file in its place"

# LICENSE, the package's machine-readable copyright file and the metainfo name one licence:
# MIT, which Debian calls Expat.
/usr/bin/python3 - "$source_dir/LICENSE" "$root/usr/share/doc/subnetchat/copyright" "$metainfo" <<'EOF_PY' \
    || fail "LICENSE, debian/copyright and the metainfo disagree on the licence"
import re, sys, xml.etree.ElementTree as ElementTree
licence_file, copyright_file, metainfo_file = sys.argv[1:]

def words(text):
    return text.split()

licence = open(licence_file, encoding="utf-8").read()
grant = licence[licence.index("Permission is hereby granted"):]
paragraphs = []
for block in re.split(r"\n\s*\n", open(copyright_file, encoding="utf-8").read().strip()):
    fields, name = {}, None
    for line in block.splitlines():
        if line.startswith((" ", "\t")):
            fields[name] += "\n" + ("" if line.strip() == "." else line.strip())
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    paragraphs.append(fields)
problems = []
if not paragraphs[0].get("Format", "").startswith("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0"):
    problems.append("debian/copyright is not in the machine-readable format")
every_file = [p for p in paragraphs if p.get("Files") == "*"]
if not every_file or every_file[0].get("License") != "Expat":
    problems.append("debian/copyright does not give Files: * the licence Expat")
texts = [p["License"].partition("\n")[2] for p in paragraphs if "Files" not in p and p.get("License", "").startswith("Expat\n")]
if not texts or words(texts[0]) != words(grant):
    problems.append("debian/copyright's Expat text is not LICENSE's")
component = ElementTree.parse(metainfo_file).getroot()
if component.findtext("project_license") != "MIT":
    problems.append("the metainfo's project_license is not MIT")
if component.findtext("metadata_license") != "FSFAP":
    problems.append("the metainfo's metadata_license is not FSFAP")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF_PY
ok "MIT in LICENSE, Expat in debian/copyright, MIT in the metainfo"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
[ "$(sed -n 's/^Exec=//p' "$desktop")" = "$(basename "$program")" ] || fail "the desktop entry starts another program"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$app_id" ] || fail "the desktop entry names another icon"
/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as e; e.parse(sys.argv[1])' "$icon" || fail "the icon is not well-formed SVG"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
man_version=$(gzip -dc "$manual" | sed -n 's/^\.TH SUBNETCHAT 1 [0-9-]* "subnetchat \([^"]*\)".*/\1/p')
[ "$man_version" = "$version" ] || fail "the manual page is of version '$man_version', not $version"
ok "desktop entry, metainfo, icon and manual page (of version $version)"

# Each compile of a hardened build has the flags of Debian's dpkg-buildflags (hardening=+all,
# as Debian 13 gives them on amd64), read off the build's own commands.
hardening_flags=(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
[ "$arch" != amd64 ] || hardening_flags+=(-fcf-protection)
every_compile_hardened() { # NINJA-BUILD-DIR
    local commands flag
    commands=$(ninja -C "$1" -t commands subnetchat | grep -E ' -c [^ ]+\.cpp$' || true)
    [ -n "$commands" ] || { echo "no compile of subnetchat found in $1" >&2; return 1; }
    [ -z "$(grep -v -E -e ' -O[1-3s]( |$)' <<<"$commands" || true)" ] || { echo "a compile without optimisation" >&2; return 1; }
    for flag in "${hardening_flags[@]}"; do
        [ -z "$(grep -v -e " $flag\( \|$\)" <<<"$commands" || true)" ] || { echo "a compile without $flag" >&2; return 1; }
    done
}
# hardening-check may say "no" only where that is a false alarm, the flags being checked
# above: its fortify check, for a program with no call on a buffer whose size is known at
# compile time (as its manual says); its branch protection check (Debian 13), which looks
# for an arm64 feature, on other architectures; and its control-flow check, which looks
# for the x86 IBT and SHSTK marks that the linker keeps only when every object has them,
# where the C library's start files lack them (Debian 12 and 13 on amd64).
checks=(--nofortify)
if [ "$arch" != arm64 ] && grep -q -e --nobranchprotection <<<"$(hardening-check --help 2>&1 || true)"; then
    checks+=(--nobranchprotection)
fi
if [ "$arch" = amd64 ] && ! grep -q 'x86 feature: IBT, SHSTK' <<<"$(readelf -n "$(c++ -print-file-name=Scrt1.o)")"; then
    checks+=(--nocfprotection)
fi
hardening-check "${checks[@]}" "$root$program" || fail "hardening-check on the packaged program"
every_compile_hardened "$(find "$work/out/src" -maxdepth 1 -name 'obj-*' -type d)" \
    || fail "a compile in the package build went without -O2 or ${hardening_flags[*]}"
case "$build_type" in
Release | RelWithDebInfo | MinSizeRel)
    hardening-check "${checks[@]}" "$built" || fail "hardening-check on $built"
    if [ -f "$(dirname "$built")/build.ninja" ]; then
        every_compile_hardened "$(dirname "$built")" || fail "a compile of $built went without the hardening flags"
    fi
    ok "PIE, full RELRO, immediate binding, ${hardening_flags[*]}: package and $build_type build"
    ;;
*) ok "PIE, full RELRO, immediate binding, ${hardening_flags[*]}: package" ;;
esac

depends=$(dpkg-deb -f "$deb" Depends)
depended_on=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (:].*//')
for soname in $(readelf -d "$root$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$root$program" | awk -v lib="$soname" '$1 == lib { print $3 }')
    owner=
    for candidate in "$path" "/usr$path" "${path#/usr}"; do
        owner=$(dpkg -S "$candidate" 2>/dev/null | cut -d: -f1) && break
    done
    [ -n "$owner" ] || fail "no installed package holds $soname ($path)"
    grep -qxF "$owner" <<<"$depended_on" || fail "$soname comes from $owner, which Depends does not name: $depends"
done
ok "Depends names the package of every shared library: $depends"

# Wayland's attention request lives in a module that only a Wayland session loads.
module=$(find "$root/usr/lib" -path '*/subnetchat/subnetchat-wayland.so' -type f)
[ -n "$module" ] || fail "the package lacks the Wayland module subnetchat-wayland.so"
! readelf -d "$root$program" | grep -q 'NEEDED.*libwayland' || fail "the program itself links Wayland's client library"
ok "the Wayland module at ${module#"$root"}, and the program without Wayland's library"

# Where setcap fails (a filesystem without extended attributes), the installation must
# still complete, and say how to allow the port.
dpkg-deb -e "$deb" "$work/control"
mkdir "$work/failing"
printf '#!/bin/sh\necho "Failed to set capabilities on file: Operation not supported" >&2\nexit 1\n' >"$work/failing/setcap"
chmod +x "$work/failing/setcap"
postinst_said=$(PATH="$work/failing:$PATH" sh "$work/control/postinst" configure 2>&1) \
    || fail "the postinst fails where setcap does: $postinst_said"
grep -qF "sudo setcap cap_net_bind_service=ep $program" <<<"$postinst_said" \
    || fail "the postinst does not say how to allow the port: $postinst_said"
ok "where setcap fails, the postinst still succeeds and says how to allow the port"

# Lintian unpacks what it checks, so it runs as nobody.
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$work" lintian --fail-on error "$deb" \
    || fail "lintian reports errors"
ok "lintian: no errors"

# --- Installed -------------------------------------------------------------------------

if dpkg-query -W subnetchat >/dev/null 2>&1; then
    echo "note: purging the subnetchat package left installed by an earlier run"
    "${apt_get[@]}" purge subnetchat >/dev/null
fi
installed_here=yes
"${apt_get[@]}" install "$deb" >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install $deb"; }
[ "$(dpkg-query -W -f='${Status} ${Version}' subnetchat)" = "install ok installed $version" ] || fail "not installed"
[ "$(getcap "$program")" = "$program cap_net_bind_service=ep" ] || fail "$program lacks cap_net_bind_service=ep: $(getcap "$program")"
packaged_files=$(dpkg -L subnetchat | while read -r path; do [ -d "$path" ] || echo "$path"; done)
ok "installed with apt; $program carries cap_net_bind_service=ep"

# Only loopback and one veth pair whose both ends stay inside: nothing leaves it.
ip netns del "$ns" 2>/dev/null || true # a namespace of an interrupted run, by its name
ip netns add "$ns" || fail "could not make the network namespace $ns"
ip -n "$ns" link set lo up
ip -n "$ns" link add chat0 type veth peer name chat1
ip -n "$ns" addr add "$address/24" dev chat0
ip -n "$ns" link set chat0 up
ip -n "$ns" link set chat1 up
[ -z "$(ip -n "$ns" route show default)" ] || fail "the namespace has a default route"
unprivileged_from=$(ip netns exec "$ns" cat /proc/sys/net/ipv4/ip_unprivileged_port_start)
[ "$unprivileged_from" -gt 25 ] || fail "any user may bind port 25 in $ns, so the capability would go untested"

home="$work/home"
mkdir -p "$home/run"
chmod 700 "$home/run"
chown -R nobody:nogroup "$home"

# No session bus: without an address, D-Bus on an X display would start one through
# dbus-launch, which outlives the test.
launch() { # LOG PROGRAM [DISPLAY]: starts PROGRAM as nobody in the namespace, its pid in $launched
    local screen=QT_QPA_PLATFORM=offscreen
    [ -z "${3:-}" ] || screen=DISPLAY=:$3
    (exec ip netns exec "$ns" setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME="$home" XDG_RUNTIME_DIR="$home/run" "$screen" DBUS_SESSION_BUS_ADDRESS=disabled: \
        PATH=/usr/bin:/bin "$2") \
        >"$1" 2>&1 &
    launched=$!
    started+=("$launched")
}

# Waits for a condition, with a bound for when it never comes; says nothing about speed.
wait_for() { # WHAT PID COMMAND...
    local what=$1 pid=$2
    shift 2
    for _ in $(seq 600); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    "$@" || fail "$what: not seen (process $pid $(kill -0 "$pid" 2>/dev/null && echo 'still runs' || echo 'has ended'))"
}

sockets_on_25() { ip netns exec "$ns" ss -Hulnp 'sport = :25'; }
holds_port() { sockets_on_25 | grep -qE "0\.0\.0\.0:25 .*pid=$1,"; }
in_datagrams() { ip netns exec "$ns" awk '/^Udp:/ { if (seen++) print $2 }' /proc/net/snmp; }
read_more_than() { [ "$(in_datagrams)" -gt "$1" ]; }
says() { grep -qF "$2" "$1"; }

holds_no_capability() { # PID: in every thread, every set but the bounding set is empty
    local task set
    for task in /proc/"$1"/task/*; do
        for set in CapInh CapPrm CapEff CapAmb; do
            grep -q "^$set:[[:space:]]*0\{16\}$" "$task/status" || { grep Cap "$task/status" >&2; return 1; }
        done
    done
}

# The first copy gets a real X display: there Qt starts threads of its own, each of which
# would keep a capability that the program dropped too late.
(exec ip netns exec "$ns" Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$work/display") \
    >"$work/xvfb.log" 2>&1 &
xvfb=$!
started+=("$xvfb")
wait_for "Xvfb in the namespace tells its display" "$xvfb" test -s "$work/display"
launch "$work/first.log" "$program" "$(cat "$work/display")"
first=$launched
wait_for "the first copy binds UDP 0.0.0.0:25" "$first" holds_port "$first"
# By the file itself: in a chroot, the link can read as the path outside it.
[ "/proc/$first/exe" -ef "$program" ] || fail "process $first is not $program"
grep -q "^Uid:[[:space:]]*$(id -u nobody)[[:space:]]" "/proc/$first/status" || fail "the first copy does not run as nobody"
ok "run by nobody, the installed program binds UDP 0.0.0.0:25"

# Linux counts a UDP datagram in InDatagrams once a program has read it: one read here
# shows the window's event loop watching the socket bound before Qt started.
before=$(in_datagrams)
ip netns exec "$ns" /usr/bin/python3 -c 'import socket, sys
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(b"probe : hello", (sys.argv[1], 25))' "$address"
wait_for "the first copy reads a datagram sent to it" "$first" read_more_than "$before"
holds_no_capability "$first" || fail "the running program still holds a capability"
ok "it reads what arrives, and none of its $(ls "/proc/$first/task" | wc -l) threads holds a capability (CapEff, CapPrm 0)"

launch "$work/second.log" "$program"
second=$launched
wait_for "the second copy says the port is in use" "$second" says "$work/second.log" "UDP port 25 is already in use"
[ "$(sockets_on_25 | wc -l)" -eq 1 ] && holds_port "$first" || fail "port 25 is no longer the first copy's alone"
if kill -0 "$second" 2>/dev/null; then # its error window waits to be closed
    holds_no_capability "$second" || fail "the second copy still holds a capability"
    kill "$second"
fi
wait "$second" || true
ok "a second copy says the port is in use and holds no capability"

kill "$first"
wait "$first" || true

# A copy without the file capability: as before, refused with the advice to add it.
mkdir -m 755 "$work/bin"
cp "$program" "$work/bin/subnetchat"
[ -z "$(getcap "$work/bin/subnetchat")" ] || fail "the copy kept the capability"
launch "$work/nocap.log" "$work/bin/subnetchat"
nocap=$launched
wait_for "a copy without the capability says it may not use port 25" "$nocap" \
    says "$work/nocap.log" "sudo setcap cap_net_bind_service=+ep $work/bin/subnetchat"
[ -z "$(sockets_on_25)" ] || fail "the copy without the capability bound port 25"
kill "$nocap" 2>/dev/null || true
wait "$nocap" || true
ok "without the capability, an ordinary user is told to run setcap"

# --- Removed ---------------------------------------------------------------------------

"${apt_get[@]}" purge subnetchat >/dev/null
installed_here=
! dpkg-query -W -f='${Status}' subnetchat 2>/dev/null | grep -qE 'installed|config-files' || fail "still known to dpkg"
while read -r path; do
    [ ! -e "$path" ] || fail "$path is left after the purge"
done <<<"$packaged_files"
! getcap -r /usr/bin 2>/dev/null | grep -q subnetchat || fail "a file capability is left"
ok "purged: none of its $(wc -l <<<"$packaged_files") files and no file capability left"
