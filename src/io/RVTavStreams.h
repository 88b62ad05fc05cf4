// The checked way in and out of Tav files. The block reader walks the blocks of an open file and refuses,
// with one log line, every header that would make a reader seek backwards, run past the end of the file or
// allocate more than the file holds; the file writer writes into a temporary file of the target's folder and
// renames it over the target only once every byte has been written and flushed. A target that is a symbolic
// link is followed first, so the link survives and the file it points to gets the new bytes; an existing
// target the user may not write is refused, and a replaced one keeps its mode.
#pragma once

#include "io/RVTavIO.h"

#include <cstdint>
#include <cstdio>

class RVTavBlockReader {
public:
    enum Step { STEP_BLOCK, STEP_END, STEP_BAD };

    // The stream stands just after a good file header; it stays owned by the caller.
    explicit RVTavBlockReader(FILE* file);

    // The next block header. STEP_BAD for a header cut short (also a missing end block), a block whose size
    // is below 16 or runs past the end of the file, or a read error. Header-only tags are given as blocks
    // without payload. Any payload left unread of the previous block is skipped first.
    Step next(Tav_Header& header);
    static bool isHeaderOnlyTag(int tag) {
        return tag == TAV_GROUP_UV || tag == TAV_GROUP_MASK || tag == TAV_GROUP_MRGB;
    }

    // Checks that the current block holds count elements of elementBytes each, zero padding to 4 bytes
    // allowed; false with a log line otherwise. On success the number of elements is count.
    bool checkPayload(const Tav_Header& header, int elementBytes, const char* blockName);
    // Reads from the current payload: 32-bit words into native words, 16-bit words, bytes.
    bool readWords(void* words, size_t numWords);
    bool readHalfWords(uint16_t* values, size_t num);
    bool readBytes(void* bytes, size_t num);
    int64_t payloadStart() const { return m_payloadStart; }

private:
    bool seekTo(int64_t offset);

    FILE* m_file;
    int64_t m_fileSize;
    int64_t m_pos;
    int64_t m_payloadStart;
    int64_t m_blockEnd;
};

class RVTavFileWriter {
public:
    RVTavFileWriter();
    // Removes the temporary file of a write that was not committed.
    ~RVTavFileWriter();

    // False for a target that exists but is no regular file or may not be written by the user.
    bool open(const RVString& path);
    FILE* stream() const { return m_file; }
    bool writeWords(const void* words, size_t numWords);
    bool writeBytes(const void* bytes, size_t num);
    // Appends every byte of the regular file at path.
    bool writeFileBytes(const RVString& path);
    // Puts what was written so far into the temporary file, which may then be patched in place through
    // temporaryPath before the commit.
    bool flush();
    const RVString& temporaryPath() const { return m_temp; }
    bool writeBlockHeader(int tag, int64_t size, int64_t count);
    // Flushes, closes and renames over the target; false, with the target untouched, on any error so far.
    bool commit();
    void abandon();

private:
    FILE* m_file;
    bool m_failed;
    RVString m_target;
    RVString m_temp;
};
