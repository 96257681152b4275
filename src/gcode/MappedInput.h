// A G-code file mapped into memory instead of copied: the reader reads the
// page cache's own pages, with no copy and no fresh memory to clear. Only
// where nothing can change the file under the program while it is mapped.
#pragma once

#include "model/LineStore.h"

#include <cstddef>
#include <memory>

namespace pigmenta {

// Makes mapping possible for this process, once, before any file is mapped:
// takes over SIGIO and SIGBUS. When another program wants to write a mapped
// file, the lease break (SIGIO) turns the mapping into a copy on the
// program's own memory, byte for byte and in one step, and lets the other
// program go on at once. A SIGBUS in a mapped file (one shrunk all the same,
// which takes the system breaking the lease after at least 30 s) puts a page
// of empty lines there and marks the file as changed, instead of ending the
// program; any other SIGBUS still does. Programs that never call this never
// map a file.
void allowMappedInput();

class MappedInput final : public TextKeeper {
public:
    // Maps the `size` bytes (size > 0) of the regular file open on `fd` when
    // that is safe, and returns null otherwise: allowMappedInput was not
    // called, the file lies on a file system that is not local, or a read
    // lease, which holds off every other program that would open it for
    // writing or truncate it until the mapping is copied, cannot be had (the
    // file is open for writing, is another user's, or the system breaks
    // leases in less than 30 s). The mapping is private: data()[0, size] may
    // be written, and one byte past the file is there for a closing '\n'.
    // Does not take `fd` over; the lease, which belongs to the open file that
    // `fd` refers to, goes with the mapping.
    static std::shared_ptr<MappedInput> mapIfSafe(int fd, std::size_t size);

    ~MappedInput() override;
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;

    char* data() const noexcept { return base_; }

    // Runs `write`, which writes into data(), so that a copy made for a lease
    // break cannot lose what it writes: the copy waits until it is done.
    template <class Write>
    void whileWriting(Write&& write) {
        beginWriting();
        struct End {
            MappedInput& m;
            ~End() { m.endWriting(); }
        } end{*this};
        write();
    }

    // True while the lines are surely the file as read: its lease is held,
    // or it was copied when another program wanted to write it. False once a
    // page went missing (the file shrank), or the lease went without a copy
    // (the system broke it): then the file may have changed. Waits up to a
    // quarter of a second for a copy under way.
    bool intact() const noexcept override;

private:
    MappedInput() = default;
    void beginWriting() noexcept;
    void endWriting() noexcept;

    int fd_ = -1;           // holds the lease
    char* base_ = nullptr;  // the whole reserved room
    std::size_t room_ = 0;
    char* spare_ = nullptr;  // room reserved for a copy of the file's pages
    std::size_t spareSize_ = 0;
    int slot_ = -1;          // the handlers' record of this mapping
    bool leased_ = false;    // the lease was taken and not let go yet
};

}  // namespace pigmenta
