#pragma once

#include <QByteArray>
#include <cstdint>

namespace korva {

// The file being sent, opened read-only as raw bytes. Remembers what the file looked like when it was
// opened, so that a file changed, replaced or removed while it is sent is noticed at the end.
class SourceFile {
public:
    SourceFile() = default;
    ~SourceFile(); // closes
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens a regular file by its path in the file system's encoding. False when it does not exist,
    // cannot be read, or is a folder or anything else that is not a regular file (opening never
    // blocks, also on a named pipe).
    bool Open(const QByteArray& nativePath);
    bool IsOpen() const { return fd_ >= 0; }

    // The size when the file was opened.
    std::int64_t Size() const { return size_; }

    enum class ReadResult {
        Ok,    // all requested bytes were read
        Error, // the system reported a read error
        Short, // the file ended before the requested bytes: it has become shorter
    };
    // Reads the next `count` bytes in file order.
    ReadResult Read(std::uint8_t* buffer, int count);

    // True when the open file still has the size and modification time it had when opened, and the
    // path still names that same file with them.
    bool Unchanged() const;

    void Close();

private:
    struct Look {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const Look&) const = default;
    };

    int fd_ = -1;
    QByteArray path_;
    std::int64_t size_ = 0;
    Look opened_;
};

} // namespace korva
