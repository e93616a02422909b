// Build outputs: the names of the files a build writes, the log and its
// sections that belong to no pass (the table of contents of a book that is
// not a Bible, the meta data and the file directory read back from the book).
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "classlib/LanguageId.h"
#include "compiler/VolumeForge.h"

namespace {

// Where the file name starts: after the last "/", or after the last "\" when
// there is no "/"; 0 for a bare name.
int FileNameStart(const char* path) {
    // The backslash counts only when the path has no "/" at all: in "a\b/c.htm" the name starts at
    // "c", in "a\c.htm" also at "c".
    const char* slash = std::strrchr(path, '/');
    if (!slash) slash = std::strrchr(path, '\\');
    return slash ? static_cast<int>(slash - path) + 1 : 0;
}

// The path without the extension of its file name: from the name's last ".",
// unless that is the name's first character.
cQString OutputBase(const char* path) {
    // The dot is looked for in the file name alone, so a dot in a folder name is no extension:
    // "a.b/c" stays whole, "a.b/c.htm" becomes "a.b/c", and "a/.htm" stays whole.
    const int name = FileNameStart(path);
    const char* dot = std::strrchr(path + name, '.');
    cQString base;
    if (dot && dot > path + name)
        base.Append(path, static_cast<int>(dot - path));
    else
        base = path;
    return base;
}

}  // namespace

// Builds text such as "'in/book.log' cannot be created: " followed by the system's wording. An
// error of 0 leaves out the colon and the wording.
void cVolumeForge::SetFailureDetail(const char* path, const char* reason, int error) {
    failureDetail = "'";
    failureDetail += path;
    failureDetail += "' ";
    failureDetail += reason;
    if (error) {
        failureDetail += ": ";
        failureDetail += std::strerror(error);
    }
}

// Has to follow the same rule as OpenOutputs, base name plus ".cvm", or the name given here would
// differ from that of the book built.
cQString cVolumeForge::GetBookFileName(const char* path) {
    if (!path || !*path) return cQString();
    cQString book = OutputBase(path);
    book += ".cvm";
    return book;
}

// Text logged while the log is not open is dropped silently, so messages from before OpenOutputs
// has created it do not appear.
void cVolumeForge::Log(const char* text) {
    if (logFile.IsOpen() && text) logFile.Write(text);
}

void cVolumeForge::Log(const char* text, int length) {
    if (logFile.IsOpen() && text && length > 0) logFile.Write(text, static_cast<size_t>(length));
}

// Formats into a stack buffer first and falls back to the heap for long text. The count n leaves
// out the terminator, so 511 characters still fit the buffer and 512 do not.
void cVolumeForge::LogF(const char* format, ...) {
    if (!logFile.IsOpen()) return;
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        logFile.Write(small, static_cast<size_t>(n));
        return;
    }
    // One byte more than n for the terminator, which vsnprintf writes but the log does not get.
    std::string large(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf has used up the argument list, so it must be started again before the
    // second.
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    logFile.Write(large.data(), static_cast<size_t>(n));
}

// For "in/book.htm" the names are "in/book.cvm", "in/book_tempTOC.cvm", "in/book.log" and
// "in/book.m_TransliterationResults.htm". The two .cvm paths are just handed to the caller; the
// log and, if wanted, the transliteration results are created here.
uint32_t cVolumeForge::OpenOutputs(cQString& bookPath, cQString& tempPath) {
    bookPath = inputPath;
    if (inputPath.IsEmpty()) return kBuildNoSource;
    const cQString base = OutputBase(inputPath.GetData());
    bookPath = base;
    bookPath += ".cvm";
    tempPath = base;
    tempPath += "_tempTOC.cvm";
    cQString log = base;
    log += ".log";
    cQString translit = base;
    translit += ".m_TransliterationResults.htm";

    // An output is refused when it would replace a file the source was read from.
    auto create = [this](cSafeOutputFile& file, const cQString& path) {
        if (NamesInput(path.GetData())) {
            SetFailureDetail(path.GetData(), "would overwrite an input file");
            return false;
        }
        if (!file.Create(path.GetData())) {
            SetFailureDetail(path.GetData(), "cannot be created", errno);
            return false;
        }
        return true;
    };
    // Set before the creation, so the intended log name is known even when that fails.
    logTarget_ = log;
    if (!create(logFile, log)) return kBuildLogFailed;
    // The UTF-8 byte order mark; it has to come before the banner, as the first bytes of the log.
    logFile.Write("\xEF\xBB\xBF");
    if (wantTranslitResults && !create(translitFile, translit)) return kBuildTranslitFailed;
    Log(banner.GetData(), banner.GetLength());
    Log("\n");
    return kBuildOK;
}

// A failed commit of the log does not keep the transliteration results from being committed.
// closeFailed_ is never cleared here, so a later call still reports an earlier failure. logPath is
// set only once the log has been committed.
bool cVolumeForge::CloseLogs() {
    if (logFile.IsOpen()) {
        if (logFile.Commit())
            logPath = logFile.TargetPath();
        else
            closeFailed_ = true;
    }
    if (translitFile.IsOpen() && !translitFile.Commit()) closeFailed_ = true;
    return !closeFailed_;
}

void cVolumeForge::LogTableOfContents() {
    if (!logFile.IsOpen() || !tempTOC) return;
    Log("Table of Contents\n----------------\n");
    // Holds the latest title at each level. After "Genesis" at level 1 and "Chapter 1" at level 2
    // the line is "Genesis\Chapter 1"; a following "Exodus" at level 1 replaces path[1], and the
    // old path[2] is not printed because the join stops at the entry's level.
    cQString path[10];
    cQString title;
    cQString line;
    const int entries = static_cast<int>(tempTOC->GetNumEntries());
    // Entry 0 is left out of the listing.
    for (int i = 1; i < entries; ++i) {
        if (Cancelled()) break;
        int level = 0;
        // The array has ten slots, so a level above 9 ends the listing, as does a failed read.
        if (tempTOC->ReadEntry(i, &level, title) != kBkOK || level > 9) break;
        path[level] = title;
        line.MakeEmpty();
        for (int l = 1; l <= level; ++l) {
            if (l > 1) line += '\\';
            line += path[l];
        }
        line += '\n';
        Log(line.GetData(), line.GetLength());
    }
}

// Reads the values back from the finished book instead of the build's own fields, so the log shows
// what was really stored. Both opens come before the first log line: on failure the code is
// returned and no heading is left behind.
int cVolumeForge::LogMetaData(const char* bookPath) {
    cBkStorage reader;
    if (int code = reader.Open(bookPath)) return code;
    cBkGenInfoStg stored;
    if (int code = stored.Open(&reader)) return code;
    cQString value;
    // Takes the getter as a member pointer, which fits those with the signature (cQString&, bool).
    // All share the one value buffer.
    auto line = [&](const char* label, void (cBkGenInfoStg::*get)(cQString&, bool)) {
        (stored.*get)(value, true);
        Log(label);
        Log(value.GetData(), value.GetLength());
        Log("\n");
    };
    Log("Meta Data\n---------\n");
    line("Title: ", &cBkGenInfoStg::GetName);
    line("Subtitle: ", &cBkGenInfoStg::GetSubTitle);
    // This getter takes a second flag, so it does not fit the helper above.
    stored.GetSortTitle(value, true, true);
    Log("Sort Title: ");
    Log(value.GetData(), value.GetLength());
    Log("\n");
    stored.GetAbbreviation(value, true);
    Log("Abbreviation: ");
    Log(value.GetData(), value.GetLength());
    Log("\n");
    line("Author: ", &cBkGenInfoStg::GetAuthor);
    line("Publisher: ", &cBkGenInfoStg::GetPublisher);
    line("Publisher City: ", &cBkGenInfoStg::GetPublisherCity);
    line("Publisher Date: ", &cBkGenInfoStg::GetPublisherDate);
    line("Copyright: ", &cBkGenInfoStg::GetCopyright);
    int publisherID = 0, bookID = 0, edition = 0, revision = 0;
    stored.GetIDs(&publisherID, &bookID, &edition, &revision);
    LogF("Publisher ID: %d\nBook ID: %d\nEdition: %d\nRevision: %d\n", publisherID, bookID, edition,
         revision);
    if (stored.IsABible()) {
        Log("This book is a Bible\n");
        line("Named ranges: ", &cBkGenInfoStg::GetNamedRanges);
        int dictPublisher = 0, dictBook = 0;
        stored.GetStrongsHebDict(&dictPublisher, &dictBook);
        LogF("Strong's Hebrew Publisher and Book ID: %d:%d\n", dictPublisher, dictBook);
        stored.GetStrongsGrkDict(&dictPublisher, &dictBook);
        LogF("Strong's Greek Publisher and Book ID: %d:%d\n", dictPublisher, dictBook);
        LogF("Hide verse numbers by default: %s\n", stored.GetHideVerseNumbers() ? "Yes" : "No");
    }
    switch (const int sync = stored.GetSyncType()) {
        case 0:
            Log("Unknown or no sync type\n");
            break;
        case 1:
            Log("Sync by verse (commentary or Bible)\n");
            break;
        case 2:
            Log("Sync by word (dictionary)\n");
            break;
        case 3:
            Log("Sync by date (devotional)\n");
            break;
        default:
            LogF("Unexpected sync type (%d)\n", sync);
            break;
    }
    if (stored.GetIgnoreIntraBookSync()) Log("This book will ignore its own sync links.\n");
    switch (stored.GetBookLanguage()) {
        case kLanguageEnglish:
            Log("This book is in English\n");
            break;
        case kLanguageSpanish:
            Log("This book is in Spanish\n");
            break;
        case kLanguageGreek:
            Log("This book is in Greek\n");
            break;
        default:
            Log("Unknown book language\n");
            break;
    }
    stored.GetWordAttributes(value);
    if (!value.IsEmpty()) {
        Log("Book contains word attributes (");
        Log(value.GetData(), value.GetLength());
        Log(")\n");
    }
    Log("\n");
    return kBkOK;
}

// The section is collected in one string and logged at the end. When the book cannot be opened the
// heading is still logged, with no rows, and the error code goes back to the caller.
int cVolumeForge::LogDirectory(const char* bookPath) {
    std::string section = "Book File Directory\n-- ID --+- Start -+- Size -+-- Name --\n";
    cBkStorage reader;
    const int code = reader.Open(bookPath);
    if (code == kBkOK) {
        cBkStreamTable& table = reader.GetStreamTable();
        char line[48];
        for (int i = 0; i < table.GetCount(); ++i) {
            const cBkStreamEntry* e = table.GetAt(i);
            if (!e) continue;
            // Three fields of eight digits with their blanks make 28 characters, well within the
            // 48 bytes. The name has no fixed length and is therefore appended to the string
            // separately.
            std::snprintf(line, sizeof line, "%08X %08X  %08X ", e->id, e->base, e->size);
            section += line;
            if (e->name) {
                section += e->name;
            } else {
                // An unnamed stream shows its tag: the id's four bytes as stored.
                for (int b = 0; b < 4; ++b) {
                    // Takes the lowest byte first: an id of 0x00434241 shows as "ABC", and the
                    // zero byte after it ends the tag.
                    const char c = static_cast<char>((e->id >> (8 * b)) & 0xFF);
                    if (c == 0) break;
                    section += c;
                }
            }
            section += '\n';
        }
        reader.Close();
    }
    Log(section.data(), static_cast<int>(section.size()));
    return code;
}

// Gives two upper-case digits a byte with a blank between bytes: the bytes 10 and 255 become "0A
// FF". Null or a length of zero or less gives an empty string.
cQString HexDumpBytes(const char* bytes, int length) {
    static const char kDigits[] = "0123456789ABCDEF";
    cQString out;
    if (!bytes || length <= 0) return out;
    out.Reserve(length * 3);
    for (int i = 0; i < length; ++i) {
        // Made unsigned first: where char is signed, a byte of 128 or more would be negative, and
        // c >> 4 would index before the digit table.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (i > 0) out += ' ';
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}
