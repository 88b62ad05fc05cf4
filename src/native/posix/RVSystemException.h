// A nestable guard around code that might fault: the outermost startCatch installs the handler and the
// matching stopCatch puts the previous one back. The handler is kept in this layer only; nothing is
// installed in the process, since resuming after a memory fault would run on corrupted state.
#pragma once

// The kinds of a reported exception; the memory-access kinds are 3 to 7.
enum RVExceptionKind {
    RVExceptionKind_Unknown = 0,
    RVExceptionKind_IllegalInstruction = 1,
    RVExceptionKind_Trap = 2,
    RVExceptionKind_AccessViolation = 3,
    RVExceptionKind_Unmapped = 4,
    RVExceptionKind_Excluded = 5,
    RVExceptionKind_ReadOnly = 6,
    RVExceptionKind_UnresolvablePageFault = 7,
};

struct RVExceptionInformation {
    int m_kind;
};

// 0 when the exception is handled, -1 when not.
typedef int (*RVExceptionHandler)(RVExceptionInformation* info);

class RVSystemException {
public:
    static void startCatch();
    static void stopCatch();
    // Handles the memory-access kinds only.
    static int myHandler(RVExceptionInformation* info);
    // The handler this layer has in place (null when none).
    static RVExceptionHandler getInstalledHandler();

    static bool s_hadSystemException;
    static int s_catchCount;
    static RVExceptionHandler s_exceptionHandler;
    static RVExceptionHandler s_oldExceptionHandler;
};
