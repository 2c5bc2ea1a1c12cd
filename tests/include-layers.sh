#!/usr/bin/env bash
# Libraries include only downwards: the engine's rules, services and HTTP proxy nothing of the
# layers above them, and the shared records nothing of the socket core or the message loop. Usage:
# include-layers.sh SOURCE_ROOT. Before the real tree it checks a small tree with one upward
# include of each kind, so a check that finds nothing cannot pass.
set -uo pipefail

# violations ROOT: one line per upward include.
violations() {
    local root=$1
    (cd "$root" && {
        grep -HnE '^#include "engine/(services|http|core)/' engine/rules/*.h engine/rules/*.cpp
        grep -HnE '^#include "engine/(http|core)/' engine/services/*.h engine/services/*.cpp
        grep -HnE '^#include "engine/core/' engine/http/*.h engine/http/*.cpp
        grep -HnE '^#include "engine/(http|core)/' engine/dns/*.h engine/dns/*.cpp engine/dhcp/*.h engine/dhcp/*.cpp \
            engine/socks/*.h engine/socks/*.cpp
        grep -HnE '^#include "(shared/socketcore/|platform/(MessageLoop|Window|ThreadMessageQueue)\.h")' \
            shared/records/*.h shared/records/*.cpp
        # The configuration program's logic knows neither its windows nor the engine.
        grep -HnE '^#include "(engine|admin/widgets)/' admin/core/*.h admin/core/*.cpp
    } 2>/dev/null)
}

bad=$(mktemp -d)
trap 'rm -rf "$bad"' EXIT
mkdir -p "$bad/engine/rules" "$bad/engine/services" "$bad/engine/http" "$bad/engine/socks" "$bad/shared/records" "$bad/shared/socketcore" "$bad/admin/core"
echo '#include "engine/core/EngineApp.h"' > "$bad/engine/rules/Upward.cpp"
echo '#include "engine/http/WWWProxyService.h"' > "$bad/engine/services/Upward.h"
echo '#include "engine/core/Proxies.h"' > "$bad/engine/http/Upward.cpp"
echo '#include "engine/http/WWWProxyService.h"' > "$bad/engine/socks/Upward.cpp"
echo '#include "shared/socketcore/ASocket.h"' > "$bad/shared/records/Record.cpp"
echo '#include "platform/MessageLoop.h"' > "$bad/shared/records/Record.h"
echo '#include "shared/records/DVObject.h"' > "$bad/shared/socketcore/DalvantoSocket.cpp"
echo '#include "admin/widgets/MainFrame.h"' > "$bad/admin/core/Upward.h"
found=$(violations "$bad" | wc -l)
if [ "$found" -ne 7 ]; then
    echo "FAIL: the check found $found of the 7 upward includes of its sample tree" >&2
    exit 1
fi

found=$(violations "$1")
if [ -n "$found" ]; then
    echo "FAIL: includes from a higher layer:" >&2
    echo "$found" >&2
    exit 1
fi
echo "PASS"
