#include "platform/module/Library.h"

#include "platform/module/Trial.h"

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Module {

namespace {

std::string lastError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

bool readAt(int file, void* data, std::size_t size, off_t offset) {
    return pread(file, data, size, offset) == static_cast<ssize_t>(size);
}

bool withinFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

// The loader maps a library's segments without checking them against the file's size, and a
// truncated library then faults inside it. False when a header or segment ends past the file; any
// other fault of the file is left for the loader to report.
bool segmentsWithinFile(const char* path) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return true;
    }
    struct stat status {};
    Elf64_Ehdr header{};
    bool fits = true;
    if (fstat(file, &status) == 0 && readAt(file, &header, sizeof header, 0) &&
        std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        const auto fileSize = static_cast<uint64_t>(status.st_size);
        fits = withinFile(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), fileSize);
        for (unsigned i = 0; fits && i < header.e_phnum; ++i) {
            Elf64_Phdr segment{};
            fits = readAt(file, &segment, sizeof segment,
                          static_cast<off_t>(header.e_phoff + i * sizeof segment)) &&
                   (segment.p_type != PT_LOAD || withinFile(segment.p_offset, segment.p_filesz, fileSize));
        }
    }
    ::close(file);
    return fits;
}

} // namespace

void* loadLibrary(const char* path, std::string& error) {
    if (!segmentsWithinFile(path)) {
        // The loader's own text for a file shorter than its headers.
        error = std::string(path) + ": file too short";
        return nullptr;
    }
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = lastError();
    }
    return library;
}

void* loadForeignLibrary(const char* path, std::string& error, InitialiserFault& fault) {
    // A truncated file faults in the trial as it would here: refused before it is tried.
    if (segmentsWithinFile(path) && !tryLibrary(path, error, fault)) {
        return nullptr;
    }
    return loadLibrary(path, error);
}

void* findSymbol(void* library, const char* name, std::string& error) {
    dlerror();
    void* address = dlsym(library, name);
    if (!address) {
        error = lastError();
    }
    return address;
}

bool freeLibrary(void* library, std::string& error) {
    if (dlclose(library) != 0) {
        error = lastError();
        return false;
    }
    return true;
}

} // namespace Platform::Module
