/*
 * Settles out-of-range host numbers before casting them to int or float, and handles message and
 * exception-log text, keeping no state between calls.
 */
#include "KPlug/MapweavePluginFrame.h"

#include "log/RVLogServer.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace MapweaveFrame {

bool toBool(double number) {
    // A NaN compares unequal to zero, so it counts as true; -0.0 is false.
    return number != 0.0;
}

int toInt(double number) {
    // Tested first: a NaN fails both range comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(number))
        return 0;
    if (number >= 2147483647.0)
        return INT_MAX;
    if (number <= -2147483648.0)
        return INT_MIN;
    return int(number);
}

float toFloat(double number) {
    // Half a unit in the last place above the largest float: from there on the rounding gives infinity.
    const double overflow = double(FLT_MAX) + std::ldexp(1.0, 103);
    if (std::fabs(number) >= overflow)
        return number > 0 ? INFINITY : -INFINITY;
    if (std::fabs(number) > double(FLT_MAX))
        return number > 0 ? FLT_MAX : -FLT_MAX;
    // A NaN fails both tests above and stays a NaN here.
    return float(number);
}

void writeMessage(char* buffer, int size, const char* message) {
    if (!buffer || size < 1)
        return;
    // The fixed format keeps percent signs in the message literal.
    rvSprintf_s(buffer, size, "%s", message ? message : "");
}

void logException(const char* name) {
    RVLogServer::printLine("*** ERROR: exception caught in %s ***", name);
}

} // namespace MapweaveFrame
