/*
 * Reads a RIFF file into a tree of chunks from the headers alone and fetches payload bytes on
 * request. The RiffFile constructor measures the file and walks the top-level chunks, while
 * readChunk descends into RIFF and LIST chunks and returns others as leaves. A chunk's
 * dataPosition can then be passed to bytes, value or u32, which seek in the one stream the object
 * keeps open.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// The chunk tree of a RIFF file, read by headers only so that files of several gigabytes walk quickly.
// A size that runs past its parent or the file throws, so a walk that ends proves the sizes whole.
struct RiffChunk {
    std::string id;
    std::string type;      // of a RIFF or LIST
    uint64_t position = 0; // of the header
    uint32_t size = 0;
    std::vector<RiffChunk> children;

    uint64_t dataPosition() const { return position + 8; }
    // Searches direct children and returns the first match, or null; a LIST also answers to its
    // type. The pointer leads into children, so it lasts no longer than that vector stays
    // unchanged.
    const RiffChunk* find(const std::string& wanted) const {
        for (const auto& child : children) {
            if (child.id == wanted || (child.id == "LIST" && child.type == wanted))
                return &child;
        }
        return nullptr;
    }
    std::vector<const RiffChunk*> all(const std::string& wanted) const {
        std::vector<const RiffChunk*> found;
        for (const auto& child : children) {
            if (child.id == wanted || (child.id == "LIST" && child.type == wanted))
                found.push_back(&child);
        }
        return found;
    }
};

class RiffFile {
public:
    explicit RiffFile(const std::string& path) : in(path, std::ios::binary) {
        in.seekg(0, std::ios::end);
        fileSize = uint64_t(in.tellg());
        uint64_t at = 0;
        while (at < fileSize) {
            top.push_back(readChunk(at, fileSize));
            // The size leaves out the pad byte after an odd payload: size 3 at 0 puts the next
            // header at 12.
            at = top.back().position + 8 + top.back().size + (top.back().size & 1);
        }
    }

    std::vector<RiffChunk> top;
    uint64_t fileSize = 0;

    std::string bytes(uint64_t at, uint32_t size) {
        std::string data(size, '\0');
        // A read that ran short leaves the fail bit set, which would make the seek fail; bytes not
        // read stay zero.
        in.clear();
        in.seekg(std::streamoff(at));
        in.read(data.data(), size);
        return data;
    }
    template <typename T> T value(uint64_t at) {
        T result{};
        const std::string data = bytes(at, sizeof(T));
        std::memcpy(&result, data.data(), sizeof(T));
        return result;
    }
    uint32_t u32(uint64_t at) { return value<uint32_t>(at); }
    std::string fourCC(uint64_t at) { return bytes(at, 4); }

private:
    RiffChunk readChunk(uint64_t at, uint64_t end) {
        RiffChunk chunk;
        chunk.position = at;
        chunk.id = fourCC(at);
        chunk.size = u32(at + 4);
        // The sum is 64-bit, so a size near 4 GiB cannot wrap. A tail under eight bytes fails here
        // too.
        if (at + 8 + chunk.size > end)
            throw std::runtime_error("chunk " + chunk.id + " at " + std::to_string(at) +
                                     " runs past its end");
        if (chunk.id != "RIFF" && chunk.id != "LIST")
            return chunk;
        chunk.type = fourCC(at + 8);
        uint64_t child = at + 12;
        const uint64_t childEnd = at + 8 + chunk.size;
        while (child < childEnd) {
            chunk.children.push_back(readChunk(child, childEnd));
            const auto& last = chunk.children.back();
            child = last.position + 8 + last.size + (last.size & 1);
        }
        return chunk;
    }

    std::ifstream in;
};

} // namespace TestSupport
