#!/usr/bin/env bash
# Every source folder has a rank: the folders its sources may include, which are those of the
# libraries its target links. An include of any other folder (upward or sideways) fails, and so does
# a source folder the table leaves out. Usage: include-layers.sh SOURCE_ROOT. Before the real tree it
# checks a sample tree with an upward include planted in every ranked folder (sideways where nothing
# is above), so a check that misses one cannot pass.
set -uo pipefail

# From the bottom up, each folder with the folders whose libraries its target links: what they may
# include, it may include too. A header named alone is the one header of its folder allowed. The
# platform library holds platform/link, which sits above the rest of it. tests/, bench/ and fuzz/
# link whatever they exercise and have no rank.
ranks='
platform
platform/link           platform
shared/records          platform platform/link
shared/socketcore       shared/records
shared/host             platform platform/link
engine/rules            shared/socketcore
engine/services         engine/rules
engine/ftpwire          platform
engine/dns              engine/services
engine/dhcp             engine/services
engine/http             engine/services engine/ftpwire
engine/prefetch         engine/http
engine/socks            engine/services
engine/mail             engine/services
engine/ftp              engine/services engine/ftpwire
engine/telnet           engine/services
engine/rtsp             engine/services
engine/reports          shared/records
engine/core             engine/prefetch engine/dns engine/dhcp engine/socks engine/mail engine/ftp engine/telnet engine/rtsp engine/reports
engine                  engine/core
engine/host             shared/host engine/Dalvanto.h
monitor-engine          shared/socketcore
monitor-engine/library  monitor-engine
monitor-engine/host     shared/host monitor-engine
ui/core                 shared/records
ui                      ui/core
admin/core              shared/records ui/core
admin/widgets           admin/core ui ui/core
monitor/core            shared/records ui/core
monitor/widgets         monitor/core ui ui/core
client-setup/core       shared/records
client-setup/widgets    client-setup/core
tools/bfreg             platform platform/link
removal                 platform platform/link
'

# Headers a folder may not include although its rank allows their folder: the records run in every
# program, the window programs included, so they know no message loop.
barred='
shared/records          platform/MessageLoop.h platform/Window.h platform/ThreadMessageQueue.h
'

# Cases the table must keep deciding as they are, whatever else changes in it: + an include it
# forbids, - one it allows.
fixed='
+ engine/rules          engine/core/EngineApp.h
+ engine/services       engine/http/WWWProxyService.h
+ engine/socks          engine/http/WWWProxyService.h
+ engine/dns            engine/dhcp/DHCPServer.h
+ engine/core           engine/Dalvanto.h
+ engine/host           engine/core/EngineApp.h
+ admin/core            ui/PopupMenuBuilder.h
+ admin/core            admin/widgets/MainFrame.h
+ ui                    admin/core/DVMachineItem.h
+ ui/core               ui/PopupMenuBuilder.h
+ monitor/core          admin/core/RecentServers.h
+ shared/records        shared/socketcore/ASocket.h
+ monitor-engine        engine/rules/Users.h
- shared/socketcore     shared/records/DVObject.h
- engine/host           engine/Dalvanto.h
- engine/core           platform/link/LinkTables.h
- admin/widgets         shared/records/DVObject.h
- monitor-engine/host   monitor-engine/MonitorLinks.h
'

# Folders whose own files must not include each other in a loop: a file's .h and .cpp count as one
# part, and a part that reaches itself again through the folder's headers fails.
loopfree='engine/core'

# Includes that still close a loop, each as the part and the header it includes; one that no longer
# exists must be taken out, so the list only shrinks.
known_loops='
engine/core/DebugThread                       engine/core/EngineApp.h
'

# loops ROOT [KNOWN]: one line per loop among the parts of each loop-free folder below ROOT, and per
# entry of KNOWN (default: the list above) whose include is gone.
loops() {
    local root=$1 known=${2-$known_loops} folder file part header edges
    for folder in $loopfree; do
        [ -d "$root/$folder" ] || continue
        edges=$(for file in "$root/$folder"/*.h "$root/$folder"/*.cpp; do
            [ -e "$file" ] || continue
            part=${file#"$root"/}
            part=${part%.*}
            sed -n 's/^[ \t]*#[ \t]*include[ \t]*"\('"${folder//\//\\/}"'\/[^"\/]*\)\.h".*/\1/p' "$file" |
                while read -r header; do [ "$header" = "$part" ] || echo "$part $header"; done
        done | sort -u)
        while read -r part header; do
            [ -n "$part" ] || continue
            [[ $part == "$folder"/* ]] || continue
            grep -qxF "$part ${header%.h}" <<<"$edges" || echo "$part: no longer includes \"$header\": take it out of the known loops"
        done <<<"$known"
        edges=$(grep -vxFf <(awk 'NF { sub(/\.h$/, "", $2); print $1, $2 }' <<<"$known") <<<"$edges")
        # tsort names the parts of each loop it meets, one a line, after the line that says so.
        printf '%s\n' "$edges" | tsort 2>&1 >/dev/null | awk -v folder="$folder" '
            /input contains a loop/ { if (n) print folder "/: include loop through" line; n = 0; line = ""; next }
            { sub(/^tsort: /, ""); line = line " " $0; n++ }
            END { if (n) print folder "/: include loop through" line }'
    done
}

# layers MODE [ROOT]: "plan" prints each ranked folder with one it may not include, a folder above it
# where there is one, and each barred header; "check" reads source paths below ROOT from its input
# and prints one line per breach, each starting with the file and line (or the folder) at fault.
layers() {
    awk -v mode="$1" -v root="${2:-.}" -v ranks="$ranks" -v barred="$barred" '
    BEGIN {
        n = split(ranks, rows, "\n")
        for (i = 1; i <= n; i++) {
            if ((m = split(rows[i], w)) == 0) continue
            f = w[1]
            order[++count] = f
            ranked[f] = 1
            may[f, f] = 1
            for (j = 2; j <= m; j++) {
                if (w[j] ~ /\.h$/) { header[f, w[j]] = 1; continue }
                if (!(w[j] in ranked)) { print "table: " f " links " w[j] ", which has no rank below it"; bad = 1 }
                for (k = 1; k <= count; k++) if ((w[j], order[k]) in may) may[f, order[k]] = 1
            }
        }
        n = split(barred, rows, "\n")
        for (i = 1; i <= n; i++) {
            m = split(rows[i], w)
            for (j = 2; j <= m; j++) bars[w[1], w[j]] = 1
        }
        if (bad) exit 1
        if (mode == "plan") { Plan(); exit 0 }
    }
    function Plan(   i, k, f, pick) {
        for (i = 1; i <= count; i++) {
            f = order[i]; pick = ""
            for (k = 1; k <= count && pick == ""; k++)
                if (((order[k], f) in may) && !((f, order[k]) in may)) pick = order[k]
            for (k = 1; k <= count && pick == ""; k++)
                if (!((f, order[k]) in may)) pick = order[k]
            if (pick == "") { print "table: " f " may include every folder"; exit 1 }
            print f, pick
        }
        for (k in bars) { split(k, w, SUBSEP); print "barred", w[1], w[2] }
    }
    {
        file = $0
        folder = file
        if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
        if (!(folder in ranked)) {
            if (!(folder in told)) print folder "/: holds sources but has no rank"
            told[folder] = 1
            next
        }
        seen[folder] = 1
        line = 0
        while ((getline text < (root "/" file)) > 0) {
            line++
            if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
            path = text
            sub(/^[^"]*"/, "", path)
            sub(/".*$/, "", path)
            dir = path
            if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
            if ((((folder, dir) in may) || ((folder, path) in header)) && !((folder, path) in bars)) continue
            print file ":" line ": includes \"" path "\", outside the rank of " folder
        }
        close(root "/" file)
    }
    END {
        if (bad || mode != "check") exit bad
        for (k = 1; k <= count; k++)
            if (!(order[k] in seen)) print order[k] "/: ranked but holds no sources"
    }'
}

# sources ROOT: the C++ sources below ROOT; unranked folders, hidden folders and build trees (at the
# top, with a CMakeCache.txt) left out.
sources() {
    local top tops=()
    for top in "$1"/*/; do
        top=${top%/}
        case ${top##*/} in tests | bench | fuzz) continue ;; esac
        [ -e "$top/CMakeCache.txt" ] || tops+=("${top#"$1"/}")
    done
    (cd "$1" && find "${tops[@]}" -type d -name '.*' -prune -o -type f \( -name '*.h' -o -name '*.cpp' \
        -o -name '*.hpp' -o -name '*.cc' -o -name '*.c' \) -print)
}

violations() {
    sources "$1" | layers check "$1"
}

# The sample tree: in each ranked folder a file with an allowed include and, on its third line, the
# planted one; the barred headers; the fixed cases; and a folder without a rank. `expected` keys what
# must be found.
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
plan=$(layers plan) || { echo "FAIL: $plan" >&2; exit 1; }
declare -A body
expected=()
while read -r folder above header; do
    if [ "$folder" = barred ]; then
        file=$above/Barred.cpp
        body[$file]+="#include \"$header\""$'\n'
        lines=${body[$file]//[^$'\n']/}
        expected+=("$file:${#lines}:")
        continue
    fi
    ext=cpp
    ((${#expected[@]} % 2)) || ext=h
    file=$folder/Planted.$ext
    body[$file]=$'#include <vector>\n'"#include \"$folder/Own.h\""$'\n'"#include \"$above/Planted.h\""$'\n'
    expected+=("$file:3:")
done <<<"$plan"
while read -r verdict folder header; do
    [ -n "$verdict" ] || continue
    file=$folder/Fixed.cpp
    body[$file]+="#include \"$header\""$'\n'
    lines=${body[$file]//[^$'\n']/}
    [ "$verdict" = - ] || expected+=("$file:${#lines}:")
done <<<"$fixed"
body[newpart/Thing.cpp]=$'#include "platform/Types.h"\n'
expected+=("newpart/:")
folders=()
for file in "${!body[@]}"; do folders+=("$sample/${file%/*}"); done
mkdir -p "${folders[@]}"
for file in "${!body[@]}"; do printf '%s' "${body[$file]}" >"$sample/$file"; done

found=$(violations "$sample" | awk '{ print $1 }' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$found" != "$want" ]; then
    echo "FAIL: the check missed or misread planted includes of its sample tree:" >&2
    diff <(echo "$want") <(echo "$found") >&2
    exit 1
fi

# A planted loop of three parts in every loop-free folder is found, and a known loop whose include
# is gone is named.
loopsample=$(mktemp -d)
trap 'rm -rf "$sample" "$loopsample"' EXIT
for folder in $loopfree; do
    mkdir -p "$loopsample/$folder"
    printf '#include "%s/B.h"\n' "$folder" >"$loopsample/$folder/A.h"
    printf '#include "%s/C.h"\n' "$folder" >"$loopsample/$folder/B.cpp"
    printf '#include "%s/A.h"\n#include "%s/C.h"\n' "$folder" "$folder" >"$loopsample/$folder/C.cpp"
    printf '#include "%s/A.h"\n' "$folder" >"$loopsample/$folder/D.cpp"
    found=$(loops "$loopsample" "$folder/D $folder/A.h"$'\n'"$folder/D $folder/B.h")
    if ! grep -q "^$folder/: include loop through" <<<"$found" ||
        [ "$(grep -c "^$folder/D: no longer includes \"$folder/B.h\"" <<<"$found")" != 1 ] ||
        [ "$(wc -l <<<"$found")" != 2 ]; then
        echo "FAIL: the loop check missed or misread the planted loop in $folder:" >&2
        echo "$found" >&2
        exit 1
    fi
done
found=$(loops "$1")
if [ -n "$found" ]; then
    echo "FAIL: include loops:" >&2
    echo "$found" >&2
    exit 1
fi

found=$(violations "$1")
if [ -n "$found" ]; then
    echo "FAIL: includes outside their folder's rank:" >&2
    echo "$found" >&2
    exit 1
fi
echo "PASS: ${#expected[@]} planted breaches found, none in the tree"
