// A message box for the user; the library runs inside the host, so it shows nothing.
#pragma once

class RVInfoMsg {
public:
    static void display(const char* title, const char* text);
};
