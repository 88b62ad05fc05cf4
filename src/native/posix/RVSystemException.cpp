/*
 * Keeps a single current handler in a file-local slot and swaps it by a nesting count. The step
 * from 0 to 1 saves the previous handler and installs the new one; the step back to 0 restores it,
 * and the levels between change only the count.
 */
#include "native/posix/RVSystemException.h"

#include "log/RVLogServer.h"

bool RVSystemException::s_hadSystemException = false;
int RVSystemException::s_catchCount = 0;
RVExceptionHandler RVSystemException::s_exceptionHandler = nullptr;
RVExceptionHandler RVSystemException::s_oldExceptionHandler = nullptr;

static RVExceptionHandler s_installedHandler = nullptr;

static RVExceptionHandler installHandler(RVExceptionHandler handler) {
    RVExceptionHandler previous = s_installedHandler;
    s_installedHandler = handler;
    return previous;
}

void RVSystemException::startCatch() {
    if (++s_catchCount != 1)
        return;
    s_hadSystemException = false;
    RVLogServer::printLine("Install exception handler");
    // A handler placed in s_exceptionHandler beforehand is kept; myHandler is just the default.
    if (!s_exceptionHandler)
        s_exceptionHandler = myHandler;
    s_oldExceptionHandler = installHandler(s_exceptionHandler);
}

// An unmatched stop leaves the count at 0, so a later start still installs the handler.
void RVSystemException::stopCatch() {
    if (s_catchCount <= 0)
        return;
    if (--s_catchCount == 0) {
        installHandler(s_oldExceptionHandler);
        s_hadSystemException = false;
    }
}

int RVSystemException::myHandler(RVExceptionInformation* info) {
    // Kinds 3 and 7 both give 0, while kind 2, kind 8 or a null info gives -1.
    if (info && info->m_kind >= RVExceptionKind_AccessViolation &&
        info->m_kind <= RVExceptionKind_UnresolvablePageFault)
        return 0;
    return -1;
}

RVExceptionHandler RVSystemException::getInstalledHandler() {
    return s_installedHandler;
}
