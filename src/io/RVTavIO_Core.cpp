/*
 * Walks a Tav file block by block and copies the wanted payloads into arrays, or overwrites
 * matching payloads where they lie. A list reader passes walkBlocks a lambda that picks blocks by
 * tag and tells the walk to go on, stop or fail; TavInput opens the stream, checks its header and
 * closes it. For these readers true means that no bad block was met, not that the wanted one was
 * there. replaceBlocsInFile runs its own loop, since it must see the whole file before its first
 * write. The colour conversions touch no file.
 */
#include "io/RVTavIO.h"

#include "RVBBox.h"
#include "io/RVTavStreams.h"
#include "log/RVLogServer.h"
#include "native/posix/RVDiskServer.h"

#include <cmath>
#include <algorithm>
#include <cstring>

// Padding inside a vector would shift the elements after the first.
static_assert(sizeof(RVVector2f) == 8 && sizeof(RVVector3f) == 12, "Tav payloads are read straight into vectors");

namespace {

// One stream opened for reading with its header checked; closes itself.
class TavInput {
public:
    // After a good header the stream stands on the first block. A wrong header closes it again, so
    // isOpen answers for both the open and the check.
    TavInput(RVTavIO& io, const RVString& path, const char* mode) : m_file(RVDiskServer::fileOpen(path, mode)) {
        if (m_file && !io.readFileHeader(m_file)) {
            RVLogServer::printLine("*** ERROR: %s is not a Tav file ***", path.c_str());
            close();
        }
    }
    ~TavInput() { close(); }
    bool isOpen() const { return m_file != nullptr; }
    FILE* file() const { return m_file; }
    // Buffered writes can still fail in fclose, so its result is handed on. Closing twice is
    // harmless: the second call finds a null stream and answers true.
    bool close() {
        bool ok = true;
        if (m_file)
            ok = fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    // Owned: the destructor closes it, so the object must not be copied.
    FILE* m_file;
};

// T must be exactly wordsPerElement 32-bit words: 3 for a point makes 12 bytes an element, 1 for a
// colour makes 4. After a failed read the list may hold part of the block, which is why the public
// readers clear their lists.
template <class T>
bool readArrayBlock(RVTavBlockReader& reader, const Tav_Header& header, RVArray<T>& out, int wordsPerElement,
                    const char* name) {
    // This check has to precede the resize, since the list is sized from the header's count.
    if (!reader.checkPayload(header, 4 * wordsPerElement, name))
        return false;
    out.resize(header.count);
    if (!reader.readWords(out.data(), size_t(header.count) * wordsPerElement)) {
        RVLogServer::printLine("*** ERROR: Tav %s block could not be read ***", name);
        return false;
    }
    return true;
}

// Positions and UVs are handed on to layouts and files: a NaN or an infinity refuses the block.
inline bool isFinite(const RVVector2f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline bool isFinite(const RVVector3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

template <class Vector> bool allFinite(const RVArray<Vector>& values, const char* name) {
    // Stops at the first bad element, so a block full of them logs one line.
    for (int i = 0; i < values.size(); ++i) {
        if (!isFinite(values[i])) {
            RVLogServer::printLine("*** ERROR: Tav %s block: element %d is not finite ***", name, i);
            return false;
        }
    }
    return true;
}

bool readPoints(RVTavBlockReader& r, const Tav_Header& h, RVArray<RVVector3f>& out) {
    return readArrayBlock(r, h, out, 3, "Points") && allFinite(out, "Points");
}

// The count is in faces of four indices, 16 bytes each: a count of 2 fills 8 entries. The indices
// are handed on as stored; the block itself says nothing of how many vertices there are.
bool readFace4(RVTavBlockReader& r, const Tav_Header& h, RVArray<int>& out) {
    if (!r.checkPayload(h, 16, "Face4"))
        return false;
    // Widened before multiplying, because four times a large count can pass the range of a 32-bit
    // int.
    out.resize(size_t(h.count) * 4);
    return r.readWords(out.data(), out.size());
}

// Each face has four UVs of two floats, 32 bytes: a count of 2 gives 8 UVs read as 16 words.
bool readUV4(RVTavBlockReader& r, const Tav_Header& h, RVArray<RVVector2f>& out) {
    if (!r.checkPayload(h, 32, "UV4"))
        return false;
    out.resize(size_t(h.count) * 4);
    return r.readWords(out.data(), out.size() * 2) && allFinite(out, "UV4");
}

bool readColors(RVTavBlockReader& r, const Tav_Header& h, RVArray<uint32_t>& out) {
    return readArrayBlock(r, h, out, 1, "MRGB");
}

// A visitor may answer VISIT_NEXT with the payload read or untouched, so RVTavBlockReader::next
// has to find the following header in both cases.
enum BlockVisit { VISIT_NEXT, VISIT_DONE, VISIT_FAIL };

// Opens a Tav file and hands each block to visit until the end block or a DONE; false when the file cannot
// be opened, a block is malformed or visit fails.
template <class Visit> bool walkBlocks(RVTavIO& io, const RVString& path, Visit visit) {
    TavInput in(io, path, "rb");
    if (!in.isOpen())
        return false;
    RVTavBlockReader reader(in.file());
    Tav_Header h;
    for (;;) {
        const RVTavBlockReader::Step step = reader.next(h);
        if (step == RVTavBlockReader::STEP_END)
            return true;
        if (step == RVTavBlockReader::STEP_BAD)
            return false;
        const BlockVisit v = visit(reader, h);
        // VISIT_DONE ends the walk at once, so blocks behind the wanted one are neither read nor
        // checked.
        if (v != VISIT_NEXT)
            return v == VISIT_DONE;
    }
}

// Reads a Points, Face4 or UV4 block into the list given for it (with its log line); other blocks, and
// blocks with no list given, are passed over.
bool readMeshBlock(RVTavBlockReader& r, const Tav_Header& h, RVArray<RVVector3f>* vertices, RVArray<int>* faces,
                   RVArray<RVVector2f>* uvs) {
    if (h.tag == TAV_BLOCK_POINTS && vertices) {
        RVLogServer::printLine("  Tav Reading [Points] (%d)", h.count);
        return readPoints(r, h, *vertices);
    }
    if (h.tag == TAV_BLOCK_FACE4 && faces) {
        RVLogServer::printLine("  Tav Reading [Face4] (%d fac)", h.count);
        return readFace4(r, h, *faces);
    }
    if (h.tag == TAV_BLOCK_UV4 && uvs) {
        RVLogServer::printLine("  Tav Reading [UV4] (%d)", h.count);
        return readUV4(r, h, *uvs);
    }
    // A block passed over is a success too, so callers look at the lists to learn whether anything
    // was read.
    return true;
}

// Component times 255, truncated, cut to its low byte; values no int holds give 0.
uint32_t colorByte(float c) {
    // Values outside 0 to 1 wrap instead of saturating: 1.5 gives 382 and so 126, and -1 gives
    // -255 and so 1. Inside the range, 0.5 gives 127.5 and so 127.
    const float v = c * 255.f;
    // Written as a negated comparison so that a NaN, which compares false, also lands here. The
    // bound is the largest float below 2^31, which keeps the conversion to int defined.
    if (!(std::fabs(v) < 2147483520.f))
        return 0;
    return uint32_t(int(v)) & 0xFF;
}

} // namespace

// The block readers and writers below do not consult these options.
RVTavIO::RVTavIO()
    : m_useQuadFormat(false), m_useOriginalIndexing(true), m_fixQuadsOnImport(1), m_logEnabled(true),
      m_logPerBlock(false) {}

bool RVTavIO::readFileHeader(FILE* file) {
    if (!file)
        return false;
    Tav_FileHeader header;
    // With an element size of 1, fread returns bytes, so a file shorter than 32 bytes fails here.
    // Of the header only the four magic characters are compared.
    if (fread(&header, 1, sizeof(header), file) != sizeof(header))
        return false;
    return memcmp(header.magic, "Tavb", 4) == 0;
}

bool RVTavIO::writeFileHeader(FILE* file) {
    if (!file)
        return false;
    Tav_FileHeader header;
    // Zeroed first so that the reserved 28 bytes do not carry stack contents into the file.
    memset(&header, 0, sizeof(header));
    memcpy(header.magic, "Tavb", 4);
    return fwrite(&header, 1, sizeof(header), file) == sizeof(header);
}

bool RVTavIO::readBlockHeader(FILE* file, Tav_Header& header) {
    if (!file)
        return false;
    // The fields are put together from bytes, lowest first, so the result does not depend on the
    // host's byte order: 11 27 00 00 in hexadecimal is 17 + 39 * 256 = 10001, a Points tag.
    // Widening to unsigned before the shift keeps a top byte of 80 or more out of the sign bit of
    // an int.
    unsigned char b[16];
    if (fread(b, 1, 16, file) != 16)
        return false;
    int32_t* fields[4] = {&header.tag, &header.size, &header.count, &header.reserved};
    for (int i = 0; i < 4; ++i) {
        const unsigned char* p = b + 4 * i;
        *fields[i] = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
    }
    return true;
}

bool RVTavIO::writeBlockHeader(FILE* file, const Tav_Header& header) {
    if (!file)
        return false;
    unsigned char b[16];
    const int32_t fields[4] = {header.tag, header.size, header.count, header.reserved};
    for (int i = 0; i < 4; ++i) {
        // Shifting the unsigned value is well defined for negative fields as well; -1 becomes four
        // FF bytes.
        const uint32_t v = uint32_t(fields[i]);
        for (int k = 0; k < 4; ++k)
            b[4 * i + k] = (unsigned char)((v >> (8 * k)) & 0xFF);
    }
    return fwrite(b, 1, 16, file) == 16;
}

void RVTavIO::skipBlock(FILE* file, const Tav_Header& header) {
    if (!file)
        return;
    // The size counts the 16 header bytes already read, so a block of 48 moves on by 32. This must
    // follow the header directly, before any of the payload is read.
    fseeko(file, off_t(header.size) - 16, SEEK_CUR);
}

void RVTavIO::kColorToColor3f(RVVector3f& color, uint32_t word) {
    // For example 0x00FF8000 gives red 1, green 128 / 255 = 0.502 and blue 0. The top byte is
    // ignored.
    color.x = float((word >> 16) & 0xFF) / 255.f;
    color.y = float((word >> 8) & 0xFF) / 255.f;
    color.z = float(word & 0xFF) / 255.f;
}

void RVTavIO::color3fToKColor(uint32_t& word, const RVVector3f& color) {
    // The top byte of the word passed in survives, so the caller must have set the word
    // beforehand.
    word = (word & 0xFF000000u) | (colorByte(color.x) << 16) | (colorByte(color.y) << 8) | colorByte(color.z);
}

void RVTavIO::convertMRGBBlocToColors3f(RVArray<RVVector3f>& colors, const RVArray<uint32_t>& words) {
    colors.resize(words.size());
    for (int i = 0; i < words.size(); ++i)
        kColorToColor3f(colors[i], words[i]);
}

void RVTavIO::convertColors3fToMRGBBloc(RVArray<uint32_t>& words, const RVArray<RVVector3f>& colors) {
    words.resize(colors.size());
    for (int i = 0; i < colors.size(); ++i) {
        // color3fToKColor reads the word for its top byte, so it is cleared first.
        words[i] = 0;
        color3fToKColor(words[i], colors[i]);
    }
}

// The first MRGB block ends the walk. A well-formed file without one answers true with an empty
// list.
bool RVTavIO::readMRGBBloc(const RVString& path, RVArray<uint32_t>& words) {
    words.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag != TAV_BLOCK_MRGB)
            return VISIT_NEXT;
        RVLogServer::printLine("  Tav Reading [MRGB] (%d)", h.count);
        return readColors(reader, h, words) ? VISIT_DONE : VISIT_FAIL;
    });
    // A read that broke off may have left a partly filled list.
    if (!ok)
        words.clear();
    return ok;
}

bool RVTavIO::readMaskBloc(const RVString& path, RVArray<unsigned char>& bytes) {
    bytes.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        // Only the mask blocks of one byte per element are read; the 16-bit ones are passed over.
        if (h.tag != TAV_BLOCK_MASK8)
            return VISIT_NEXT;
        RVLogServer::printLine("  Tav Reading [Mask] (%d)", h.count);
        if (!reader.checkPayload(h, 1, "Mask8"))
            return VISIT_FAIL;
        bytes.resize(h.count);
        return reader.readBytes(bytes.data(), bytes.size()) ? VISIT_DONE : VISIT_FAIL;
    });
    if (!ok)
        bytes.clear();
    return ok;
}

bool RVTavIO::readVertexBloc(const RVString& path, RVArray<RVVector3f>& vertices) {
    vertices.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag != TAV_BLOCK_POINTS)
            return VISIT_NEXT;
        return readPoints(reader, h, vertices) ? VISIT_DONE : VISIT_FAIL;
    });
    if (!ok)
        vertices.clear();
    return ok;
}

bool RVTavIO::readVertexAndFace4Blocs(const RVString& path, RVArray<RVVector3f>& vertices, RVArray<int>& faces) {
    vertices.clear();
    faces.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag != TAV_BLOCK_POINTS && h.tag != TAV_BLOCK_FACE4)
            return VISIT_NEXT;
        if (!readMeshBlock(reader, h, &vertices, &faces, nullptr))
            return VISIT_FAIL;
        // The two blocks may come in either order, and the walk ends once both lists hold
        // something. A list still empty keeps it going to the end block.
        return !vertices.empty() && !faces.empty() ? VISIT_DONE : VISIT_NEXT;
    });
    if (!ok) {
        vertices.clear();
        faces.clear();
    }
    return ok;
}

bool RVTavIO::readUV4Bloc(const RVString& path, RVArray<RVVector2f>& uvs) {
    uvs.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag != TAV_BLOCK_UV4) {
            RVLogServer::printLine("  Tav Reading: Skipping Bloc tag=%d", h.tag);
            return VISIT_NEXT;
        }
        // The walk goes on after a UV4 block, so with several of them the last one's UVs remain,
        // and a bad block further on still fails the call.
        return readMeshBlock(reader, h, nullptr, nullptr, &uvs) ? VISIT_NEXT : VISIT_FAIL;
    });
    if (!ok)
        uvs.clear();
    return ok;
}

bool RVTavIO::readFace4Bloc(const RVString& path, RVArray<int>& faces, bool& hasUV4) {
    faces.clear();
    hasUV4 = false;
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        // Set from the tag alone, without reading the UVs. The block may come before or after the
        // faces, which is why this reader walks on to the end block.
        if (h.tag == TAV_BLOCK_UV4)
            hasUV4 = true;
        if (h.tag != TAV_BLOCK_FACE4)
            return VISIT_NEXT;
        return readMeshBlock(reader, h, nullptr, &faces, nullptr) ? VISIT_NEXT : VISIT_FAIL;
    });
    if (!ok) {
        faces.clear();
        hasUV4 = false;
    }
    return ok;
}

bool RVTavIO::readVtxFace4AndUV4Blocs(const RVString& path, RVArray<RVVector3f>& vertices, RVArray<int>& faces,
                                      RVArray<RVVector2f>& uvs) {
    vertices.clear();
    faces.clear();
    uvs.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag != TAV_BLOCK_POINTS && h.tag != TAV_BLOCK_FACE4 && h.tag != TAV_BLOCK_UV4) {
            RVLogServer::printLine("  Tav Reading: Skipping Bloc tag=%d", h.tag);
            return VISIT_NEXT;
        }
        // A repeated block replaces the list read before it.
        return readMeshBlock(reader, h, &vertices, &faces, &uvs) ? VISIT_NEXT : VISIT_FAIL;
    });
    if (!ok) {
        vertices.clear();
        faces.clear();
        uvs.clear();
    }
    return ok;
}

bool RVTavIO::readVtxFace4UV4AndMRGBBlocs(const RVString& path, RVArray<RVVector3f>& vertices, RVArray<int>& faces,
                                          RVArray<RVVector2f>& uvs, RVArray<uint32_t>& words) {
    // The UV list is left as the caller gave it unless the file holds a UV4 block.
    vertices.clear();
    faces.clear();
    words.clear();
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag == TAV_BLOCK_MRGB) {
            RVLogServer::printLine("  Tav Reading [MRGB]");
            return readColors(reader, h, words) ? VISIT_NEXT : VISIT_FAIL;
        }
        return readMeshBlock(reader, h, &vertices, &faces, &uvs) ? VISIT_NEXT : VISIT_FAIL;
    });
    // The UV list is not cleared here: after a failure it holds the caller's UVs or whatever a UV4
    // block left in it.
    if (!ok) {
        vertices.clear();
        faces.clear();
        words.clear();
    }
    return ok;
}

bool RVTavIO::readBBox(const RVString& path, BBox& box) {
    box.clear();
    // Unlike the other readers, a file without a Points block gives no box.
    bool found = false;
    const bool ok = walkBlocks(*this, path, [&](RVTavBlockReader& reader, const Tav_Header& h) {
        if (h.tag != TAV_BLOCK_POINTS)
            return VISIT_NEXT;
        if (!reader.checkPayload(h, 12, "Points"))
            return VISIT_FAIL;
        // Points pass through a buffer of at most 65536, or 768 KiB, however large the block is:
        // 150000 points take rounds of 65536, 65536 and 18928.
        const int chunk = 65536;
        RVArray<RVVector3f> buffer(h.count < chunk ? h.count : chunk);
        for (int done = 0; done < h.count;) {
            const int n = h.count - done < chunk ? h.count - done : chunk;
            if (!reader.readWords(buffer.data(), size_t(n) * 3))
                return VISIT_FAIL;
            for (int i = 0; i < n; ++i)
                box.add(buffer[i]);
            done += n;
        }
        found = true;
        return VISIT_DONE;
    });
    if (ok && found)
        return true;
    box.clear();
    return false;
}

bool RVTavIO::writeMRGBBloc(const RVString& path, const RVArray<uint32_t>& words) {
    RVTavFileWriter out;
    // Held in 64 bits so that the block size, payload plus 16 header bytes, is computed without
    // overflow; three words make a block of 28 bytes.
    const int64_t n = words.size();
    bool ok = out.open(path) && writeFileHeader(out.stream()) && out.writeBlockHeader(TAV_BLOCK_MRGB, 4 * n + 16, n) &&
              out.writeWords(words.data(), size_t(n)) && out.writeBlockHeader(TAV_BLOCK_END, 16, 0);
    // The commit comes only after the end block is written, and a failure at any earlier step
    // skips it.
    ok = ok && out.commit();
    if (!ok) {
        out.abandon();
        RVLogServer::printLine("*** ERROR: cannot write the colour file %s ***", path.c_str());
    }
    return ok;
}

bool RVTavIO::replaceColorBlocInFile(const RVString& path, const RVArray<uint32_t>& words) {
    RVArray<unsigned char> payload(4 * words.size());
    // Words are laid out lowest byte first, as the file stores them, whatever the host's byte
    // order.
    for (int i = 0; i < words.size(); ++i)
        for (int k = 0; k < 4; ++k)
            payload[4 * i + k] = (unsigned char)((words[i] >> (8 * k)) & 0xFF);
    return replaceBlocsInFile(path, TAV_BLOCK_MRGB, words.size(), payload.data(), payload.size());
}

bool RVTavIO::replaceUV4BlocInFile(const RVString& path, const RVArray<RVVector2f>& uvs) {
    // UVs past the last full group of four are dropped: 10 UVs make 2 faces and 64 bytes.
    const int faces = uvs.size() / 4;
    RVArray<unsigned char> payload(size_t(faces) * 32);
    for (int i = 0; i < 4 * faces; ++i) {
        for (int c = 0; c < 2; ++c) {
            uint32_t v;
            // Copies the float's bit pattern; a conversion would cut 1.5 to 1. Byte k of component
            // c of UV i goes to 8 * i + 4 * c + k, so the second component of UV 5 fills bytes 44
            // to 47.
            memcpy(&v, &uvs[i][c], 4);
            for (int k = 0; k < 4; ++k)
                payload[8 * i + 4 * c + k] = (unsigned char)((v >> (8 * k)) & 0xFF);
        }
    }
    return replaceBlocsInFile(path, TAV_BLOCK_UV4, faces, payload.data(), payload.size());
}

bool RVTavIO::hasColorBlocToReplace(const RVString& path, int count) {
    // The null payload makes this a dry run. It still opens the file for update, so a file that
    // cannot be opened that way answers false.
    return replaceBlocsInFile(path, TAV_BLOCK_MRGB, count, nullptr, 4 * count);
}

bool RVTavIO::replaceBlocsInFile(const RVString& path, int tag, int count, const unsigned char* payload, int bytes) {
    // Opened for update, so a file the caller may not change is refused as such.
    TavInput in(*this, path, "rb+");
    if (!in.isOpen())
        return false;
    // Every block is checked before any is touched, so a damaged file is never half patched. The payloads
    // are then overwritten where they lie: every other byte stays, and links to the file see the new bytes.
    // A block is replaced only when its payload is exactly the size of what replaces it.
    RVTavBlockReader reader(in.file());
    RVArray<int64_t> targets;
    Tav_Header h;
    for (;;) {
        const RVTavBlockReader::Step step = reader.next(h);
        if (step == RVTavBlockReader::STEP_END)
            break;
        if (step == RVTavBlockReader::STEP_BAD)
            return false;
        // Count and byte size must both match, since the new payload goes exactly over the old one
        // and the headers stay as they are.
        if (h.tag == tag && h.count == count && int64_t(h.size) - 16 == bytes) {
            if (payload && tag == TAV_BLOCK_MRGB)
                RVLogServer::printLine("  Tav Reading [MRGB] (%d) -> REPLACED WITH OTHER COLORS!", h.count);
            else if (payload)
                RVLogServer::printLine("  Tav Reading [UV4] (%d) -> REPLACED WITH OTHER UVs!", h.count);
            // Taken now, because the next call moves the reader on to another block.
            targets.push_back(reader.payloadStart());
        }
    }
    // Ends the dry run with its answer, and a real call with false when no block matched.
    if (targets.empty() || !payload)
        return !targets.empty();
    // The old payloads go back when a later write fails: the file is changed whole or not at all.
    RVArray<unsigned char> old(size_t(bytes) * size_t(targets.size()));
    for (int i = 0; i < targets.size(); ++i)
        if (fseeko(in.file(), targets[i], SEEK_SET) != 0 || !reader.readBytes(&old[size_t(bytes) * size_t(i)], bytes))
            return false;
    int written = 0;
    // Flushing each payload brings a write error out in its own round, so after a break `written`
    // is the index of the target that failed.
    for (; written < targets.size(); ++written) {
        // A seek between the reads and the writes of an update stream, as C requires.
        if (fseeko(in.file(), targets[written], SEEK_SET) != 0 ||
            fwrite(payload, 1, size_t(bytes), in.file()) != size_t(bytes) || fflush(in.file()) != 0)
            break;
    }
    // Closing here rather than in the destructor lets a failure of fclose reach the caller.
    if (written == targets.size())
        return in.close();
    RVLogServer::printLine("*** ERROR: Tav block %d of %s could not be replaced, the file is restored ***", tag,
                           path.c_str());
    // Clears the error state of the failed write before the stream is used again.
    clearerr(in.file());
    // The failed target is included, as it may be partly overwritten: a failure on the second of
    // three puts back targets 0 and 1, and the third was never touched.
    for (int i = 0; i <= written && i < targets.size(); ++i)
        if (fseeko(in.file(), targets[i], SEEK_SET) == 0)
            fwrite(&old[size_t(bytes) * size_t(i)], 1, size_t(bytes), in.file());
    return false;
}
