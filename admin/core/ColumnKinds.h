// The column kinds by which the lists arrange their rows, with the View menu's command for each.
#pragma once

#include <cstdint>
#include <span>

struct ColumnKindCommand {
    int32_t kind;
    int32_t command;
    const char* text;
};

inline constexpr ColumnKindCommand kColumnKindCommands[] = {
    {1, 32791, "by C&reation Time"},
    {2, 32792, "by &Last Access Time"},
    {3, 32784, "by &Name"},
    {4, 32785, "by &URL/Operation"},
    {5, 32787, "by Ne&xt Run Time"},
    {6, 32786, "b&y Last Run Time"},
    {7, 32788, "by &Description"},
    {11, 32807, "by &Status"},
    {12, 32810, "by &Port"},
    {13, 32811, "by &Type"},
    {14, 32815, "by &ID"},
    {15, 32824, "by &Command"},
    {16, 32825, "by H&ost"},
    {17, 32826, "by Re&quester"},
    {18, 32827, "by &Bytes Transferred"},
    {19, 32828, "by Pat&h"},
};

// The kind a command arranges by, -1 when it is no arrange command.
inline int32_t KindOfCommand(int32_t command) {
    for (const ColumnKindCommand& row : kColumnKindCommands)
        if (row.command == command) return row.kind;
    return -1;
}
