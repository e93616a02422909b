// The numbered backups of a source the Verse Linker rewrites: "N (1).E" (the
// newest) to "N (9).E". The older ones move up one number, nothing is ever
// overwritten, and "(1)" is a whole copy put in place under its name only once
// it is complete; the source itself stays until the run's output replaces it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "classlib/SafeOutputFile.h"
#include "tools/VerseLinker.h"

namespace {

constexpr size_t kCopyChunk = 1 << 20;

// rename that refuses an existing target (EEXIST) instead of replacing it.
bool MoveWithoutReplacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot refuse by itself: look first.
    struct stat st;
    if (lstat(to, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from, to) == 0;
}

cQString FailureText(const char* what, const cQString& path, int error) {
    cQString text(what);
    text += path;
    text += ": ";
    text += std::strerror(error);
    text += ".";
    return text;
}

}  // namespace

cQString cVerseLinker::BackupPath(const char* sourcePath, int n) {
    cQString path(sourcePath ? sourcePath : "");
    cQString number(" (");
    number.FormatInteger(static_cast<int32_t>(n), 10, true);
    number += ")";
    int slash = path.ReverseFind('/');
    int dot = path.ReverseFind('.');
    if (dot > slash) {
        path.Insert(dot, number.GetData());
    } else {
        path += number;
    }
    return path;
}

int cVerseLinker::BackUpSource(const char* sourcePath) {
    if (m_running) return m_result;
    const cQString source(sourcePath ? sourcePath : "");
    auto fail = [&](int result, const cQString& text) {
        ReportError(text);
        return m_result = result;
    };

    int in = open(source.GetData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in >= 0 && (fstat(in, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(in);
        in = -1;
    }
    if (in < 0) {
        cQString text("Unable to open ");
        text += source;
        text += ".";
        return fail(kCannotOpen, text);
    }

    // Oldest first, so that each target has just been moved away. A number
    // that is missing is no error; anything else stops the rotation here,
    // before a backup could be lost.
    cQString oldest = BackupPath(source.GetData(), 9);
    if (unlink(oldest.GetData()) != 0 && errno != ENOENT) {
        int error = errno;
        close(in);
        return fail(kFailed, FailureText("Unable to remove the oldest backup ", oldest, error));
    }
    for (int n = 8; n >= 1; --n) {
        cQString from = BackupPath(source.GetData(), n);
        cQString to = BackupPath(source.GetData(), n + 1);
        if (!MoveWithoutReplacing(from.GetData(), to.GetData()) && errno != ENOENT) {
            int error = errno;
            close(in);
            return fail(kFailed, FailureText("Unable to move the backup ", from, error));
        }
    }

    const cQString newest = BackupPath(source.GetData(), 1);
    cSafeOutputFile copy;
    if (!copy.Create(newest.GetData())) {
        int error = errno;
        close(in);
        return fail(kFailed, FailureText("Unable to create the backup ", newest, error));
    }
    // The copy keeps the source's permissions (a private source stays private).
    copy.SetFinalMode(st.st_mode & 0777);
    // The kernel copies where it can; a file system that cannot, is read and
    // written.
    const int out = fileno(copy.File());
    bool copied = false;
    for (;;) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (!copied &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            std::vector<char> buffer(kCopyChunk);
            for (;;) {
                ssize_t got = read(in, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) copy.Fail(errno);
                if (got <= 0 || !copy.WriteRaw(buffer.data(), static_cast<size_t>(got))) break;
            }
        } else {
            copy.Fail(errno);
        }
        break;
    }
    close(in);
    if (!copy.Commit()) {
        return fail(kFailed, FailureText("Unable to write the backup ", newest, copy.Error()));
    }
    inputPath = newest;
    outputPath = source;
    return 0;
}
