/*
 * Opens the file to be sent, reads it front to back, and checks at the end that it is still the
 * file that was opened. Open takes an fstat snapshot (device, inode, size, modification time) as
 * the Look `opened_`. Unchanged compares that snapshot twice: with the open descriptor, and with
 * whatever the stored path now names. Open closes any earlier file first, and the destructor
 * closes too.
 */
#include "transfer/SourceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korva {
namespace {

// The nanosecond part of the modification time, whose field name differs between Apple systems and
// others.
template <typename Stat> std::int64_t ModifiedNanoseconds(const Stat& st) {
#if defined(__APPLE__)
    return st.st_mtimespec.tv_nsec;
#else
    return st.st_mtim.tv_nsec;
#endif
}

} // namespace

SourceFile::~SourceFile() {
    Close();
}

bool SourceFile::Open(const QByteArray& nativePath) {
    Close();
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return false;
    // Non-blocking, so that a named pipe cannot hold the open; a regular file ignores the flag.
    int fd;
    do {
        fd = ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The file is now known to be regular, so the non-blocking flag is cleared and later reads
    // block as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    path_ = nativePath;
    size_ = static_cast<std::int64_t>(st.st_size);
    opened_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
               static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
               ModifiedNanoseconds(st)};
    return true;
}

SourceFile::ReadResult SourceFile::Read(std::uint8_t* buffer, int count) {
    if (fd_ < 0)
        return ReadResult::Error;
    int done = 0;
    // A read may return fewer bytes than asked, so this loops until `count` bytes are in. Zero
    // bytes before that means end of file, which is reported as Short.
    while (done < count) {
        const ssize_t got = ::read(fd_, buffer + done, static_cast<size_t>(count - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Error;
        }
        if (got == 0)
            return ReadResult::Short;
        done += static_cast<int>(got);
    }
    return ReadResult::Ok;
}

bool SourceFile::Unchanged() const {
    if (fd_ < 0)
        return false;
    struct stat now {};
    if (::fstat(fd_, &now) != 0)
        return false;
    const Look open{static_cast<std::uint64_t>(now.st_dev), static_cast<std::uint64_t>(now.st_ino),
                    static_cast<std::int64_t>(now.st_size), static_cast<std::int64_t>(now.st_mtime),
                    ModifiedNanoseconds(now)};
    // The descriptor's own stat catches writes or truncation of the opened inode. The path check
    // below catches a rename or replacement, which shows as a different device or inode.
    if (!(open == opened_))
        return false;
    struct stat named {};
    if (::stat(path_.constData(), &named) != 0)
        return false; // removed or renamed while it was sent
    const Look atPath{static_cast<std::uint64_t>(named.st_dev), static_cast<std::uint64_t>(named.st_ino),
                      static_cast<std::int64_t>(named.st_size), static_cast<std::int64_t>(named.st_mtime),
                      ModifiedNanoseconds(named)};
    return atPath == opened_;
}

void SourceFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // -1 marks the file closed, which IsOpen, Read and Unchanged test, so a second Close does
        // nothing.
        fd_ = -1;
    }
}

} // namespace korva
