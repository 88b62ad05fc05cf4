// What every exported function shares: the conversions of the host's number, messages cut to the host's
// buffer, and the guard that keeps exceptions from crossing into the host.
#pragma once

#include "RVString.h"

#include <cstdint>

namespace MapweaveFrame {

bool toBool(double number);
// Truncated toward zero; a NaN gives 0 and numbers beyond the int range the nearest int.
int toInt(double number);
// Rounded to the nearest float; beyond the float range an infinity, as the rounding gives.
float toFloat(double number);
// Writes at most size bytes, terminator included; nothing for a null buffer or a size below 1.
void writeMessage(char* buffer, int size, const char* message);
// The file clean-up: deletes the regular files of the pattern's folder whose name ends, in any letter
// case, with the pattern's ending; answers the number deleted.
int removeFilesWithEnding(const RVString& pattern);

void logException(const char* name);

// Runs body; any exception becomes the given failure value after one log line.
template <class Body> float guarded(const char* name, float failure, Body body) {
    try {
        return body();
    } catch (...) {
        try {
            logException(name);
        } catch (...) {
        }
        return failure;
    }
}

} // namespace MapweaveFrame
