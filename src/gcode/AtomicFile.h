// A file that replaces its target only once it is complete: the bytes go to a
// temporary file in the target's folder, which is renamed over the target on
// commit. Until then an existing target keeps its old bytes.
#pragma once

#include <filesystem>
#include <string_view>

namespace pigmenta {

class AtomicFile {
public:
    // Opens the temporary file in the target's folder (a symbolic link is
    // followed, so the file it names is the one replaced). Where the file
    // system allows, it has no name until commit(), so a process killed while
    // writing leaves nothing behind; elsewhere it is a hidden named file
    // ".NAME.salva-XXXXXXXX". It gets the permissions of an existing target
    // (and its owner, where this process may give it), or the usual ones for a
    // new file. Throws SaveError naming `target` when the file cannot be
    // created, when the target is a folder ("Is a directory"), a read-only
    // file ("file di sola lettura"), a device or a pipe ("non è un file
    // regolare (un dispositivo o una pipe)"), or a link that cannot be
    // followed (a loop, say).
    explicit AtomicFile(std::filesystem::path target);

    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes. Throws SaveError on a failed write (disk full, I/O error).
    void write(std::string_view bytes);

    // Flushes the bytes to the disk, gives an unnamed temporary file its name
    // and renames it over the target. Throws SaveError on failure; the
    // temporary file is then removed by the destructor and the target is left
    // as it was.
    void commit();

    // The temporary file's name; empty while it has none.
    const std::filesystem::path& temporaryPath() const noexcept { return temp_; }

private:
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const std::string& reason) const;
    // Creates a new hidden file of the form ".NAME.salva-XXXXXXXX" in `folder`
    // by `create(candidate)`, which returns false with errno set on failure;
    // sets temp_.
    template <class Create>
    void createNamed(const std::filesystem::path& folder, Create&& create);

    std::filesystem::path target_;     // as the caller named it, for messages
    std::filesystem::path finalPath_;  // the file actually replaced
    std::filesystem::path temp_;
    int fd_ = -1;
    bool committed_ = false;
    long long written_ = 0;  // bytes written so far
};

}  // namespace pigmenta
