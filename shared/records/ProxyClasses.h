// The twelve service classes and the codes each one travels under: the configuration program's New
// command and menu entry, its add, change and delete requests, and the engine's added, changed and
// deleted notices. Engine and program both read this one table, so a class cannot be answered under
// another class's codes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

class CObject;

struct ProxyClass {
    const char* className;
    int32_t newCommand;
    const char* newText;
    int32_t add, change, remove;
    int32_t added, changed, deleted;
};

// In the order the program's New menu offers them.
std::span<const ProxyClass> ProxyClasses();
// Null for a class that is not a service class.
const ProxyClass* ProxyClassNamed(std::string_view className);
// The record's own class, not a base: an FTP service is not a TCP mapping here.
const ProxyClass* ProxyClassOf(const CObject& record);
const ProxyClass* ProxyClassOfNewCommand(int32_t command);
