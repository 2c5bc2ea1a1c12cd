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
        # The records are every shared file but the socket core (*Socket*).
        find shared -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) ! -name '*Socket*' -print0 |
            xargs -0 grep -HnE '^#include "(shared/[^"]*Socket[^"]*|platform/(MessageLoop|Window|ThreadMessageQueue))\.h"'
        # The configuration program's logic knows neither its windows nor the engine.
        grep -HnE '^#include "(engine|admin/widgets)/' admin/core/*.h admin/core/*.cpp
    } 2>/dev/null)
}

bad=$(mktemp -d)
trap 'rm -rf "$bad"' EXIT
mkdir -p "$bad/engine/rules" "$bad/engine/services" "$bad/engine/http" "$bad/engine/socks" "$bad/shared" "$bad/admin/core"
echo '#include "engine/core/EngineApp.h"' > "$bad/engine/rules/Upward.cpp"
echo '#include "engine/http/WWWProxyService.h"' > "$bad/engine/services/Upward.h"
echo '#include "engine/core/Proxies.h"' > "$bad/engine/http/Upward.cpp"
echo '#include "engine/http/WWWProxyService.h"' > "$bad/engine/socks/Upward.cpp"
echo '#include "shared/ASocket.h"' > "$bad/shared/Record.cpp"
echo '#include "platform/MessageLoop.h"' > "$bad/shared/Record.h"
echo '#include "shared/DVObject.h"' > "$bad/shared/DalvantoSocket.cpp"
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
