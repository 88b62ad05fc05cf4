// The stand-in host's side of the plug-in interface: loads the library with dlopen, resolves its exports by
// name and calls them with the host's frame (text, number, buffer and size, two null words, a context the
// loader owns), as the host's scripts do.
#pragma once

#include <string>
#include <vector>

typedef float (*PluginFunction)(const char*, double, char*, int, void*, void*, void*);

class PluginLoader {
public:
    PluginLoader();
    ~PluginLoader();

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    const std::string& lastError() const { return m_error; }

    // Null when the library does not export the name.
    PluginFunction find(const std::string& name);
    // Any exported symbol, for the exports outside the host's frame.
    void* findSymbol(const std::string& name);
    // Calls the export with a buffer of bufferSize bytes; the buffer's text is kept in message. NaN when
    // the export is missing.
    float call(const std::string& name, const char* text = nullptr, double number = 0.0, int bufferSize = 256);
    const std::string& message() const { return m_message; }
    const std::vector<char>& buffer() const { return m_buffer; }

private:
    void* m_handle;
    std::string m_error;
    std::string m_message;
    std::vector<char> m_buffer;
    // Stands for the host's model memory; no export of this stand-in reads it.
    std::vector<unsigned char> m_context;
};
