/*
 * Exports the tables as loose files under a prefix, gathers them in one container and then deletes
 * the loose files. The exporter's own list of written names drives both the packing and the
 * deletion, so the two steps work on the same set. A failed step is logged through the host and
 * the work goes on with what there is, except that nothing is added to a container that could not
 * be created. The deletion runs in either case.
 */
#include "compiler/BibleRefPacking.h"

#include <cstdio>

#include "bookformat/BkFileStg.h"

namespace {

// Calls visit(path, name) for every file the exporter wrote (its list holds
// one name a line).
template <typename Visit>
void ForEachWrittenFile(const cDumpCVM& exporter, const cQString& prefix, Visit visit) {
    const cQString& written = exporter.GetWrittenFiles();
    cQString name, path;
    // A last name with no line feed after it ends at the list's length. For "a\nb" the names end
    // at 1 and 3 while start goes 0, 2, 4, and 4 ends the loop.
    for (int start = 0; start < written.GetLength();) {
        int end = written.Find('\n', start);
        if (end < 0) end = written.GetLength();
        written.Mid(name, start, end - start);
        start = end + 1;
        // An empty name would make the path the bare prefix, which is the folder itself.
        if (name.IsEmpty()) continue;
        path = prefix;
        path += name;
        visit(path, name);
    }
}

}  // namespace

bool PackBibleRefTables(const char* folder, cDumpCVMProgressDelegate* status, cBuildHost& host) {
    cQString prefix = folder ? folder : "";
    // Names are appended to the prefix directly, so it has to end in a slash. An empty folder
    // stays empty and means the current folder; a slash there would mean the root.
    if (!prefix.IsEmpty() && prefix.GetAt(prefix.GetLength() - 1) != '/') prefix += '/';

    cDumpCVM exporter;
    exporter.SetDelegate(status);
    // The result is the number of files that failed, not an error code.
    if (const int failed = exporter.DumpBibleRef(prefix)) {
        cQString line;
        line.FormatInteger(failed, 10, true);
        line += " of the Bible reference table files could not be written\n";
        host.LogError(line);
    }

    const cQString packPath = prefix + kBibleRefFilesName;
    cBkFileStg pack;
    bool packed = pack.Create(packPath.GetData()) == 0;
    if (!packed) {
        cQString line = "Failed to create ";
        line += packPath;
        line += '\n';
        host.LogError(line);
    } else {
        ForEachWrittenFile(exporter, prefix, [&](const cQString& path, const cQString& name) {
            // A file that cannot be added is logged but leaves packed unchanged: true means that
            // the container was committed, not that it holds each table.
            if (pack.AddFile(path.GetData(), name.GetData()) == kBkOK) return;
            cQString line = "Failed to create substorage for ";
            line += name;
            line += '\n';
            host.LogError(line);
        });
        if (const int code = pack.Commit()) {
            cQString line = "Failed to write ";
            line += packPath;
            line += " (error ";
            line.FormatInteger(code, 10, true);
            line += ")\n";
            host.LogError(line);
            packed = false;
        }
    }
    // The packed file holds their bytes now.
    ForEachWrittenFile(exporter, prefix,
                       [](const cQString& path, const cQString&) { std::remove(path.GetData()); });
    return packed;
}
