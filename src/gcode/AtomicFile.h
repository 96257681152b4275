// A file that replaces its target only once it is complete: the bytes go to a
// temporary file in the target's folder, which is renamed over the target on
// commit. Until then an existing target keeps its old bytes.
#pragma once

#include <filesystem>
#include <string_view>

namespace pigmenta {

class AtomicFile {
public:
    // Creates the temporary file beside `target` (a symbolic link is followed,
    // so the file it names is the one replaced). The temporary file gets the
    // permissions of an existing target, or the usual ones for a new file.
    // Throws SaveError naming `target` when the file cannot be created.
    explicit AtomicFile(std::filesystem::path target);

    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. Throws SaveError on a failed write (disk full, I/O error).
    void write(std::string_view bytes);

    // Flushes the bytes to the disk and renames the temporary file over the
    // target. Throws SaveError on failure; the temporary file is then removed
    // by the destructor and the target is left as it was.
    void commit();

    const std::filesystem::path& temporaryPath() const noexcept { return temp_; }

private:
    [[noreturn]] void fail(int error) const;

    std::filesystem::path target_;     // as the caller named it, for messages
    std::filesystem::path finalPath_;  // the file actually replaced
    std::filesystem::path temp_;
    int fd_ = -1;
    bool committed_ = false;
    long long written_ = 0;  // bytes written so far
};

}  // namespace pigmenta
