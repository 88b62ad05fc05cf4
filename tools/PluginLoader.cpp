/*
 * Loads a shared library at run time and calls its exports by name with one fixed argument list.
 * open() first drops the library held before, and lookups go through the stored handle, so a
 * pointer from find() or findSymbol() must not be used after close() or another open().
 */
#include "PluginLoader.h"

#include <cmath>
#include <cstring>
#include <dlfcn.h>

PluginLoader::PluginLoader() : m_handle(nullptr), m_context(4096, 0) {}

PluginLoader::~PluginLoader() {
    close();
}

bool PluginLoader::open(const std::string& path) {
    close();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* e = dlerror();
        m_error = e ? e : "dlopen failed";
        return false;
    }
    return true;
}

void PluginLoader::close() {
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

void* PluginLoader::findSymbol(const std::string& name) {
    return m_handle ? dlsym(m_handle, name.c_str()) : nullptr;
}

PluginFunction PluginLoader::find(const std::string& name) {
    return reinterpret_cast<PluginFunction>(findSymbol(name));
}

float PluginLoader::call(const std::string& name, const char* text, double number, int bufferSize) {
    m_message.clear();
    PluginFunction f = find(name);
    if (!f) {
        m_error = "no export named " + name;
        return NAN;
    }
    // One byte past the announced size is guarded, so an export writing beyond it can be caught.
    m_buffer.assign(size_t(bufferSize > 0 ? bufferSize : 0) + 1, '\x7f');
    const float result =
        f(text, number, bufferSize > 0 ? m_buffer.data() : nullptr, bufferSize, nullptr, nullptr, m_context.data());
    // Text is taken only when a zero lies within the announced size; otherwise assign would run
    // past the buffer, and the message stays empty.
    if (bufferSize > 0 && memchr(m_buffer.data(), 0, size_t(bufferSize)))
        m_message.assign(m_buffer.data());
    return result;
}
