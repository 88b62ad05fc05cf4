/*
 * Reads and writes a block file of little-endian 32-bit words, the same on any host. The reader
 * keeps its own stream position and the end of the current block, so each step to a new header
 * starts from that end however much payload was read. The writer goes from open through the write
 * calls to commit. A failed write sets a flag that makes later writes return false and commit
 * discard the temporary file.
 */
#include "io/RVTavStreams.h"

#include "log/RVLogServer.h"
#include "native/posix/RVDiskServer.h"

#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds the stack buffers: 16384 words take 64 KiB, 16384 half words 32 KiB. Longer runs go
// through in several rounds.
const size_t s_chunkWords = 16384;

// Each byte is widened before its shift, because shifting a promoted int by 24 could reach the
// sign bit. Bytes 01 02 00 00 give 0x0201, which is 513.
inline uint32_t decodeLE32(const unsigned char* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

inline void encodeLE32(unsigned char* b, uint32_t v) {
    b[0] = (unsigned char)(v & 0xFF);
    b[1] = (unsigned char)((v >> 8) & 0xFF);
    b[2] = (unsigned char)((v >> 16) & 0xFF);
    b[3] = (unsigned char)((v >> 24) & 0xFF);
}

} // namespace

RVTavBlockReader::RVTavBlockReader(FILE* file)
    : m_file(file), m_fileSize(0), m_pos(0), m_payloadStart(0), m_blockEnd(0) {
    if (!m_file)
        return;
    m_pos = ftello(m_file);
    if (fseeko(m_file, 0, SEEK_END) == 0)
        m_fileSize = ftello(m_file);
    // A stream that cannot tell or restore its position is treated as empty, so the first call of
    // next finds fewer than 16 bytes and returns STEP_BAD.
    if (m_pos < 0 || m_fileSize < m_pos || fseeko(m_file, m_pos, SEEK_SET) != 0) {
        m_pos = 0;
        m_fileSize = 0;
    }
    // An empty block ending at the current position makes the first call of next read its header
    // right here.
    m_payloadStart = m_blockEnd = m_pos;
}

bool RVTavBlockReader::seekTo(int64_t offset) {
    // m_pos mirrors the stream, so no seek is needed when they agree. This holds only while the
    // stream is moved through this class alone.
    if (offset == m_pos)
        return true;
    if (fseeko(m_file, offset, SEEK_SET) != 0)
        return false;
    m_pos = offset;
    return true;
}

RVTavBlockReader::Step RVTavBlockReader::next(Tav_Header& header) {
    if (!m_file || !seekTo(m_blockEnd)) {
        RVLogServer::printLine("*** ERROR: Tav file: cannot reach the next block ***");
        return STEP_BAD;
    }
    uint32_t words[4];
    // The remaining size is compared before reading, so a tail shorter than a header is refused
    // without consuming it.
    if (m_fileSize - m_pos < 16 || !readWords(words, 4)) {
        RVLogServer::printLine("*** ERROR: Tav file truncated: no end block at offset %lld ***", (long long)m_pos);
        return STEP_BAD;
    }
    header.tag = int32_t(words[0]);
    header.size = int32_t(words[1]);
    header.count = int32_t(words[2]);
    header.reserved = int32_t(words[3]);
    // readWords has already moved m_pos past the header, so the block itself began 16 bytes
    // earlier.
    const int64_t start = m_pos - 16;
    m_payloadStart = m_pos;
    // For these tags the size field is not checked or used: the next header follows directly.
    if (header.tag == TAV_BLOCK_END || isHeaderOnlyTag(header.tag)) {
        m_blockEnd = m_pos;
        return header.tag == TAV_BLOCK_END ? STEP_END : STEP_BLOCK;
    }
    // The size counts the 16 header bytes too. A size of 28 means 12 payload bytes, and the
    // comparison with the bytes left from the block's start keeps m_blockEnd inside the file.
    if (header.size < 16 || int64_t(header.size) > m_fileSize - start) {
        RVLogServer::printLine("*** ERROR: Tav block tag=%d at offset %lld has a bad size %d ***", header.tag,
                               (long long)start, header.size);
        return STEP_BAD;
    }
    m_blockEnd = start + header.size;
    return STEP_BLOCK;
}

bool RVTavBlockReader::checkPayload(const Tav_Header& header, int elementBytes, const char* blockName) {
    const int64_t payload = m_blockEnd - m_payloadStart;
    // The product is formed in 64 bits, so a huge count cannot wrap round to a small need.
    const int64_t need = int64_t(header.count) * elementBytes;
    // The payload may exceed the need only up to the next multiple of 4. Five elements of 2 bytes
    // need 10, so payloads of 10 to 12 bytes pass and 13 is refused.
    if (header.count < 0 || need > payload || payload > ((need + 3) & ~int64_t(3))) {
        RVLogServer::printLine("*** ERROR: Tav %s block: count %d does not match its size %d ***", blockName,
                               header.count, header.size);
        return false;
    }
    return true;
}

// Does not look at the block's end, so callers check the count with checkPayload first. On a short
// read the chunks already converted stay in the output.
bool RVTavBlockReader::readWords(void* words, size_t numWords) {
    unsigned char buffer[s_chunkWords * 4];
    unsigned char* out = static_cast<unsigned char*>(words);
    while (numWords > 0) {
        const size_t n = numWords < s_chunkWords ? numWords : s_chunkWords;
        if (fread(buffer, 4, n, m_file) != n)
            return false;
        m_pos += int64_t(n) * 4;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t v = decodeLE32(buffer + 4 * i);
            // Copying bytes instead of storing through a uint32_t pointer lets the destination
            // have any type and alignment.
            memcpy(out + 4 * i, &v, 4);
        }
        out += 4 * n;
        numWords -= n;
    }
    return true;
}

bool RVTavBlockReader::readHalfWords(uint16_t* values, size_t num) {
    unsigned char buffer[s_chunkWords * 2];
    while (num > 0) {
        const size_t n = num < s_chunkWords ? num : s_chunkWords;
        if (fread(buffer, 2, n, m_file) != n)
            return false;
        m_pos += int64_t(n) * 2;
        for (size_t i = 0; i < n; ++i)
            values[i] = uint16_t(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        values += n;
        num -= n;
    }
    return true;
}

bool RVTavBlockReader::readBytes(void* bytes, size_t num) {
    if (num == 0)
        return true;
    if (fread(bytes, 1, num, m_file) != num)
        return false;
    m_pos += int64_t(num);
    return true;
}

RVTavFileWriter::RVTavFileWriter() : m_file(nullptr), m_failed(false) {}

RVTavFileWriter::~RVTavFileWriter() {
    abandon();
}

namespace {

// The file a chain of symbolic links ends at, so that the rename replaces that file and every link keeps
// pointing to the new bytes. A path that is no link, or names nothing yet, is its own target. Empty for a
// chain that loops or cannot be read.
std::string resolveLinks(const char* path) {
    std::string target(path);
    // The hop limit ends a looping chain, which then gives the empty string.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        // One byte more than the link claims, to tell a link that grew meanwhile.
        std::vector<char> link(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 2);
        const ssize_t n = readlink(target.c_str(), link.data(), link.size() - 1);
        // For a claimed length of 5 the buffer holds 7 bytes and readlink may fill 6. A result of
        // 5 fits, while 6 means the link may have been cut off.
        if (n < 0 || size_t(n) >= link.size() - 1)
            return std::string();
        const std::string next(link.data(), size_t(n));
        const size_t slash = target.rfind('/');
        // A relative link counts from the folder of the link itself: "a/b" pointing to "c" becomes
        // "a/c".
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    return std::string();
}

} // namespace

bool RVTavFileWriter::open(const RVString& path) {
    // Drops an unfinished earlier write, so one writer can be opened again for another file.
    abandon();
    m_failed = false;
    const char* given = path.getValidFilePath();
    const std::string target = given ? resolveLinks(given) : std::string();
    if (target.empty()) {
        m_failed = true;
        return false;
    }
    // One rule for every output: an existing file is replaced only when the user may write it.
    struct stat existing;
    // Checked before the temporary file is made, since rename needs rights on the folder only and
    // would replace even a read-only file.
    if (stat(target.c_str(), &existing) == 0 &&
        (!S_ISREG(existing.st_mode) || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
        RVLogServer::printLine("*** ERROR: %s is not a file that may be written ***", target.c_str());
        m_failed = true;
        return false;
    }
    m_target.set(target.c_str());
    // A short name beside the target: the target's own name may already be as long as a name can be.
    const size_t slash = target.rfind('/');
    // Staying in the target's folder keeps both names on one file system, which rename requires.
    // mkstemp overwrites the six X in place with the name it chose.
    std::string pattern = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".mwXXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        m_failed = true;
        return false;
    }
    m_temp.set(pattern.c_str());
    // mkstemp makes the file private: give it the permissions of the file it replaces, or those an ordinary
    // new file would get. A failure is not fatal: the file stays readable by its owner.
    struct stat old;
    mode_t mode;
    if (stat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so the second call puts it back at once. A mask
        // of 022 gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        // Without a stream nothing else owns the descriptor, so it is closed here and the
        // temporary file removed.
        close(fd);
        unlink(m_temp.c_str());
        m_temp.set(nullptr);
        m_failed = true;
        return false;
    }
    return true;
}

bool RVTavFileWriter::writeWords(const void* words, size_t numWords) {
    if (!m_file || m_failed)
        return false;
    unsigned char buffer[s_chunkWords * 4];
    const unsigned char* in = static_cast<const unsigned char*>(words);
    while (numWords > 0) {
        const size_t n = numWords < s_chunkWords ? numWords : s_chunkWords;
        for (size_t i = 0; i < n; ++i) {
            uint32_t v;
            // The source may be of any type and alignment, hence the copy instead of a cast.
            memcpy(&v, in + 4 * i, 4);
            encodeLE32(buffer + 4 * i, v);
        }
        if (fwrite(buffer, 4, n, m_file) != n) {
            m_failed = true;
            return false;
        }
        in += 4 * n;
        numWords -= n;
    }
    return true;
}

bool RVTavFileWriter::writeBytes(const void* bytes, size_t num) {
    if (!m_file || m_failed)
        return false;
    if (num > 0 && fwrite(bytes, 1, num, m_file) != num) {
        m_failed = true;
        return false;
    }
    return true;
}

bool RVTavFileWriter::writeFileBytes(const RVString& path) {
    if (!m_file || m_failed)
        return false;
    // The writer stays open on failure but is marked as failed, so commit will not publish a
    // half-copied file.
    FILE* in = RVDiskServer::fileOpen(path, "rb");
    if (!in) {
        m_failed = true;
        return false;
    }
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0)
        if (!writeBytes(chunk, n))
            break;
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (ferror(in))
        m_failed = true;
    fclose(in);
    return !m_failed;
}

bool RVTavFileWriter::flush() {
    if (!m_file || m_failed || fflush(m_file) != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

// Takes 64-bit values so that an oversized block is caught here, before the casts would cut it to
// 32 bits. For blocks with payload the size must include the 16 header bytes, as the reader
// expects.
bool RVTavFileWriter::writeBlockHeader(int tag, int64_t size, int64_t count) {
    if (size > INT32_MAX || count > INT32_MAX) {
        RVLogServer::printLine("*** ERROR: Tav block tag=%d too large for the file format ***", tag);
        m_failed = true;
        return false;
    }
    const uint32_t words[4] = {uint32_t(tag), uint32_t(size), uint32_t(count), 0};
    return writeWords(words, 4);
}

bool RVTavFileWriter::commit() {
    if (!m_file)
        return false;
    bool ok = !m_failed && fflush(m_file) == 0 && !ferror(m_file);
    // fclose stands first so the stream is closed even after an earlier failure. Its result
    // counts, because buffered data may fail to be written only then.
    ok = (fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok && rename(m_temp.c_str(), m_target.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(m_temp.c_str());
    // Clearing the name keeps the destructor's abandon from unlinking a path this writer no longer
    // owns.
    m_temp.set(nullptr);
    m_failed = !ok;
    return ok;
}

// Can be called repeatedly: after a commit or an earlier abandon both members are empty and
// nothing happens.
void RVTavFileWriter::abandon() {
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.isEmpty()) {
        unlink(m_temp.c_str());
        m_temp.set(nullptr);
    }
}
