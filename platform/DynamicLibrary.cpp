/*
 * Wraps dlopen, dlsym and dlclose around one handle and keeps the text of the last failure; Symbol
 * needs an earlier successful Load.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

CDynamicLibrary::~CDynamicLibrary() = default;  // deliberately left loaded: see Unload

bool CDynamicLibrary::Load(const std::string& path) {
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? e : ("cannot load " + path);
        return false;
    }
    return true;
}

void* CDynamicLibrary::Symbol(const char* name) {
    if (!m_handle) {
        m_error = "library not loaded";
        return nullptr;
    }
    // Clears any stale loader error, so the text read after a failed lookup belongs to this
    // lookup.
    dlerror();
    void* p = dlsym(m_handle, name);
    if (!p) {
        const char* e = dlerror();
        m_error = e ? e : (std::string("no symbol ") + name);
    }
    return p;
}

void CDynamicLibrary::Unload() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
}
