/*
 * On Unix, walks trees by descriptor. Each folder is opened relative to its parent with O_NOFOLLOW
 * and read through a DirStream, and its entries are stat'd or unlinked by name relative to that
 * descriptor, to kMaxDepth levels. totalBytes sums regular file lengths and reports those directly
 * inside the folder. remove unlinks a path, or empties a folder and then removes it. On other
 * systems the same two calls use std::filesystem with error codes instead of exceptions.
 */
#include "platform/files/file_tree.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#else
#include <filesystem>
#include <system_error>
#endif

namespace lumaret {

#if defined(Q_OS_UNIX)

namespace {

// Owns an open directory stream; closing it closes its descriptor too.
struct DirStream {
    DIR* dir = nullptr;
    // Takes ownership of fd: if fdopendir fails, the descriptor is closed here, so it is closed
    // exactly once either way.
    explicit DirStream(int fd) : dir(fd >= 0 ? fdopendir(fd) : nullptr) {
        if (!dir && fd >= 0)
            ::close(fd);
    }
    ~DirStream() {
        if (dir)
            closedir(dir);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
};

// Each level holds one descriptor; a tree deeper than this is not one of ours and is left alone.
constexpr int kMaxDepth = 64;

bool isDotOrDotDot(const char* name) {
    // Matches exactly "." and "..", not names like ".x" or "..x".
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

int openFolderAt(int parent, const char* name) {
    // O_NOFOLLOW makes opening a link fail and O_DIRECTORY makes opening a non-folder fail, so
    // only real folders are entered.
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Adds the lengths below the open folder to `total`; false once something could not be read.
bool sumFolder(int fd, qint64& total, const FileTree::TopFileVisitor* onTopFile, int depth) {
    DirStream stream(fd);
    // The depth check comes after DirStream so the descriptor is still closed when the walk stops.
    if (!stream.dir || depth > kMaxDepth)
        return false;
    const int dirFd = dirfd(stream.dir);
    for (;;) {
        // Cleared so that a null readdir with errno still 0 means the end of the folder rather
        // than an error.
        errno = 0;
        const dirent* entry = readdir(stream.dir);
        if (!entry)
            return errno == 0;
        if (isDotOrDotDot(entry->d_name))
            continue;
        unsigned char type = entry->d_type;
        struct stat info {};
        // Entries reported as links are skipped without a stat, so they add nothing.
        if (type != DT_DIR && type != DT_LNK) {
            // Regular files (and file systems that do not tell the type) need their length.
            if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            if (S_ISREG(info.st_mode)) {
                total += static_cast<qint64>(info.st_size);
                // Only the top call receives the visitor, and recursive calls pass nullptr.
                if (onTopFile && *onTopFile)
                    (*onTopFile)(QFile::decodeName(entry->d_name), static_cast<qint64>(info.st_size));
                continue;
            }
            // Sockets, pipes, devices and links found by stat are neither counted nor entered.
            if (!S_ISDIR(info.st_mode))
                continue;
            type = DT_DIR;
        }
        if (type == DT_DIR) {
            const int child = openFolderAt(dirFd, entry->d_name);
            // The child descriptor passes to the recursive DirStream. A failure returns false up
            // the chain, with the bytes added so far left in total.
            if (child < 0 || !sumFolder(child, total, nullptr, depth + 1))
                return false;
        }
    }
}

// Empties the open folder; false when something stayed.
bool emptyFolder(int fd, int depth) {
    DirStream stream(fd);
    if (!stream.dir || depth > kMaxDepth)
        return false;
    const int dirFd = dirfd(stream.dir);
    // Unlike sumFolder, a failure here does not stop the walk: it removes what it can and reports
    // false at the end.
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream.dir);
        if (!entry)
            return complete && errno == 0;
        if (isDotOrDotDot(entry->d_name))
            continue;
        // Anything not reported as a folder is tried as a file first, and a folder refuses a plain
        // unlinkat.
        if (entry->d_type != DT_DIR && unlinkat(dirFd, entry->d_name, 0) == 0)
            continue;
        // A folder, or a name of unknown type that would not unlink as a file.
        const int child = openFolderAt(dirFd, entry->d_name);
        if (child < 0) {
            // Not a folder after all (a link, or gone meanwhile).
            if (unlinkat(dirFd, entry->d_name, 0) != 0 && errno != ENOENT)
                complete = false;
            continue;
        }
        // The subfolder is removed only after its contents; AT_REMOVEDIR fails if anything stayed.
        if (!emptyFolder(child, depth + 1) || unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) != 0)
            complete = false;
    }
}

} // namespace

qint64 FileTree::totalBytes(const QString& folder, const TopFileVisitor& onTopFile) {
    qint64 total = 0;
    // A link to a folder fails to open, so the result is 0. The result of sumFolder is ignored, so
    // a partial sum is returned.
    const int fd = openFolderAt(AT_FDCWD, QFile::encodeName(folder).constData());
    if (fd >= 0)
        sumFolder(fd, total, &onTopFile, 0);
    return total;
}

bool FileTree::remove(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // A file or link unlinks here, and a missing path already counts as success.
    if (unlinkat(AT_FDCWD, native.constData(), 0) == 0 || errno == ENOENT)
        return true;
    const int fd = openFolderAt(AT_FDCWD, native.constData());
    // Uses the errno set by openat: a path that vanished since the unlink attempt counts as
    // success.
    if (fd < 0)
        return errno == ENOENT;
    const bool emptied = emptyFolder(fd, 0);
    return (unlinkat(AT_FDCWD, native.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
}

#else

qint64 FileTree::totalBytes(const QString& folder, const TopFileVisitor& onTopFile) {
    namespace fs = std::filesystem;
    qint64 total = 0;
    std::error_code error;
    const fs::path root = folder.toStdU16String();
    // symlink_status makes a link to a folder give 0, as on Unix.
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return 0;
    // Any error ends the loop and keeps the partial total.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (!fs::is_regular_file(status))
            continue;
        const auto size = static_cast<qint64>(it->file_size(error));
        if (error)
            break;
        total += size;
        // Depth 0 means the file sits directly inside the measured folder.
        if (onTopFile && it.depth() == 0)
            onTopFile(QString::fromStdU16String(it->path().filename().u16string()), size);
    }
    return total;
}

bool FileTree::remove(const QString& path) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(path.toStdU16String()), error);
    // A missing path raises no error, so it reports true.
    return !error;
}

#endif

} // namespace lumaret
