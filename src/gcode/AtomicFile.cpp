#include "gcode/AtomicFile.h"

#include "gcode/SaveError.h"

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pigmenta {

namespace fs = std::filesystem;

namespace {

std::string reasonOf(int error) { return std::system_category().message(error); }

// The file a save replaces: a symbolic link is replaced through, not over.
// A link that leads nowhere that can be named (a loop, or a process's pipe as
// /dev/stdout is) sets `error`: replacing the link itself would lose it.
fs::path resolveLinks(const fs::path& target, std::error_code& error) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    fs::path resolved = fs::weakly_canonical(target, error);
    return error ? target : resolved;
}

fs::path folderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

}  // namespace

template <class Create>
void AtomicFile::createNamed(const fs::path& folder, Create&& create) {
    const std::string stem = "." + finalPath_.filename().string() + ".salva-";
    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 8; ++i) name.push_back(letters[random() % (sizeof letters - 1)]);
        fs::path candidate = folder / name;
        if (create(candidate)) {
            temp_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) fail(errno);
    }
    fail(EEXIST);
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
    std::error_code unresolved;
    finalPath_ = resolveLinks(target_, unresolved);
    if (unresolved) fail(unresolved.value());
    const fs::path folder = folderOf(finalPath_);

    // Replacing a file the user has made read-only would go round the
    // protection, as the rename needs only the folder to be writable.
    struct stat existing {};
    const bool exists = ::stat(finalPath_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(EISDIR);
    // A device or a pipe is not replaced by a file of the same name: that
    // would take it away from everyone else (/dev/null, say).
    if (exists && !S_ISREG(existing.st_mode)) fail("non è un file regolare (un dispositivo o una pipe)");
    if (exists && ((existing.st_mode & 0222) == 0 || (::access(finalPath_.c_str(), W_OK) != 0 && errno == EACCES)))
        fail("file di sola lettura");

    // 0666 lets the umask decide, as for any new file.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        // File systems without unnamed files say so in several ways; any
        // other failure (no folder, no permission) is the save's failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
        createNamed(folder, [this](const fs::path& candidate) {
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            return fd_ >= 0;
        });
    }

    // Saving over a file keeps its owner where this process may give it
    // (as root may), and its permissions; the owner first, as a change of
    // owner may clear permission bits.
    if (exists) {
        (void)::fchown(fd_, existing.st_uid, existing.st_gid);
        (void)::fchmod(fd_, existing.st_mode & 07777);
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::write(std::string_view bytes) {
    const off_t offset = written_;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        written_ += written;
    }
    // Start the disk writes now, so that they run while the caller produces
    // the next bytes and the final flush has little left to wait for.
    (void)::sync_file_range(fd_, offset, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
}

void AtomicFile::commit() {
    // Without the flush a crash soon after the rename could leave an empty
    // file where the old one was.
    if (::fsync(fd_) != 0) fail(errno);
    if (temp_.empty()) {
        // The unnamed file gets a name only now, complete, just before the
        // rename: only a kill in between leaves it behind.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        createNamed(folderOf(finalPath_), [&](const fs::path& candidate) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(temp_.c_str(), finalPath_.c_str()) != 0) fail(errno);
    committed_ = true;

    // Make the rename itself durable; the save has succeeded either way.
    const int dir = ::open(folderOf(finalPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

void AtomicFile::fail(int error) const { fail(reasonOf(error)); }

void AtomicFile::fail(const std::string& reason) const { throw SaveError(target_, reason); }

}  // namespace pigmenta
