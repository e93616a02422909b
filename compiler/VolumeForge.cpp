// cVolumeForge::Build and the driver's own steps: the parse, the containers,
// the word lists with their log sections, the widths of the text format, the
// concordances, and the release of everything in the order that assembles
// the book.
#include "compiler/VolumeForge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bibleref/BibleRef.h"
#include "bookformat/BkHTMLNodeStg.h"
#include "classlib/FontEncoding.h"
#include "compiler/BibleRefPacking.h"
#include "compiler/MetaTags.h"

namespace {

// Bytes needed for an unsigned value in the text format's widths.
int WidthOf(uint32_t value) {
    // The limits are the largest values that fit in one, two and three bytes: 255 gives 1, 256
    // gives 2, 65535 still 2 and 65536 gives 3. Zero needs one byte, so the result is never 0.
    return value > 0xFFFFFF ? 4 : value > 0xFFFF ? 3 : value > 0xFF ? 2 : 1;
}

// The width of a value that is also stored as "none" (all ones): 2, 3 or 4.
int WidthWithNone(uint64_t value) {
    // The largest value of each width is kept free for "none", so 0xFFFE fits two bytes but 0xFFFF
    // already takes three. The parameter is 64 bits wide so that a sum beyond 32 bits is not cut
    // down before the test; it gets 4.
    return value <= 0xFFFE ? 2 : value <= 0xFFFFFE ? 3 : 4;
}

}  // namespace

// The fixed lists are made once and live as long as the forge. RunPasses empties them instead of
// making new ones: the two Strong's lists before pass 1, the others before pass 2.
cVolumeForge::cVolumeForge()
    : words(new cWordList(63)),
      punctuation(new cWordList(15)),
      wordSyncs(new cWordList(0)),
      verseIndex(new cWordList(0)),
      commentarySyncs(new cWordList(0)),
      strongsHebrew(new cWordList(0)),
      strongsGreek(new cWordList(0)),
      stems(new cWordList(0)),
      metaphones(new cWordList(0)) {}

cVolumeForge::~cVolumeForge() = default;

// The delegate is optional; without one the progress texts are dropped and the build runs the
// same.
void cVolumeForge::Status(const char* text) {
    if (delegate) delegate->UpdateStatusText(text);
}

// Runs one build from start to end and returns a kBuild code. The stages must run in this order,
// because each uses what the one before left in members: source text, then tree, then containers,
// then passes. ParseSource and CreateContainers clean up after themselves when they fail, so their
// codes are returned as they are; a failure in RunPasses needs CancelExit.
uint32_t cVolumeForge::Build() {
    // The flag, the error mark and the detail text are members and would otherwise carry over from
    // an earlier run into this one.
    keepGoing.store(true, std::memory_order_relaxed);
    errorsLogged = 0;
    failureDetail.MakeEmpty();
    cHTMLTokenSource source;
    // The tree reads its tokens from the source: both go when Build returns.
    struct cReleaseTree {
        cHTMLParseTree& tree;
        // Locals are destroyed in reverse order, so this runs before source is destroyed, on every
        // return path. Were it declared above source, the tree would for a moment hold a pointer
        // to a dead object.
        ~cReleaseTree() { tree.SetTokenProvider(nullptr); }
    } releaseTree{parseTree};
    if (inputPath.IsEmpty()) {
        failureDetail = "no source file was given";
        return kBuildNoSource;
    }
    // The folder keeps its separator: for "books/john.htm" the slash is at 5 and Left(6) gives
    // "books/". A path without a separator leaves folderEnd at -1, and Left(0) gives an empty
    // folder.
    int folderEnd = inputPath.ReverseFind('/');
    if (folderEnd < 0) folderEnd = inputPath.ReverseFind('\\');
    inputFolder = inputPath.Left(folderEnd + 1);

    source.Reset();
    source.SetReportLevel(10);
    // The source gets the address of the member, not a list of its own, so the words must stay in
    // place until the parse is over; ParseSource empties them after its last request.
    source.SetConditionWords(&conditions);

    Status("Reading Input File");
    // These records describe the lines and files of one source, so they must be empty before
    // ReadSource starts.
    lineMap.RemoveAll();
    lineMap.SetSize(1000, 1000);
    sourceFiles.RemoveAll();
    runFirstLines_.RemoveAll();
    runFileLines_.RemoveAll();
    inputFiles_.clear();
    lineCount = 0;
    if (uint32_t result = ReadSource(inputPath.GetData(), source.GetSourceText(), 0, 0))
        return result;
    if (Cancelled()) return kBuildCancelled;

    cQString bookPath, tempPath;
    // Fills in both paths for CreateContainers. From this call on the logs may be open, so every
    // later exit has to close them; the returns above do not.
    if (uint32_t result = OpenOutputs(bookPath, tempPath)) {
        CloseLogs();
        return result;
    }
    if (uint32_t result = ParseSource(source)) return result;
    // The tree holds the whole book now and nothing reads the source again:
    // its text and block index go before the passes.
    source.Reset();
    // On failure the containers are already released and the logs closed, so a plain return is
    // enough. Once this has succeeded, leaving early means going through CancelExit.
    if (uint32_t result = CreateContainers(bookPath, tempPath)) return result;

    // The export packs the built-in tables, never a translation that an
    // earlier build in this process registered.
    ResetBibleRefTables();
    CreateScratchFolder();
    // An empty path is passed when there is no scratch folder, and the build goes on. Only a Bible
    // needs the packed file, and RunPasses tests whether it could be added to the book.
    PackBibleRefFiles(scratchFolder_.IsOpen() ? scratchFolder_.Path() : "");

    Status("Processing <meta> Tags");
    cBookInfo bookInfo;
    bookInfo.minProgramMajor = 1;
    bookInfo.minProgramMinor = 50;
    ProcessMetaTags(bookInfo);
    CheckMetaInformation(bookInfo);

    cSourceReader reader;
    // Two kinds of failure are kept apart: the return value of RunPasses stops the build at once,
    // while remembered holds a failure that still lets the build reach its summary and is turned
    // into the result by Finish.
    uint32_t remembered = kBuildOK;
    if (uint32_t exit = RunPasses(reader, bookInfo, remembered)) return CancelExit(exit);
    return Finish(bookInfo, bookPath, remembered);
}

// Steps 7 to 11: the parse of the whole source, its errors logged.
uint32_t cVolumeForge::ParseSource(cHTMLTokenSource& source) {
    Status("Initializing Parse Tree");
    // The tree must have its provider before the first block is requested, as the tokens are drawn
    // from it during the parse.
    if (!parseTree.SetTokenProvider(&source)) {
        CloseLogs();
        return kBuildParserFailed;
    }
    Status("Parsing Input File. (This could take a while...)");
    // The tree keeps the first error of its last request: each request's is
    // taken once.
    cQString errors;
    // Appends one entry made of the message, a new line, the position, a colon and the context,
    // then a blank line. It has to run after each request, since the next request replaces the
    // error; a request without an error adds nothing.
    auto collect = [&] {
        const cQString& message = parseTree.GetErrorMessage();
        if (message.IsEmpty()) return;
        errors += message;
        errors += '\n';
        errors += SourcePosition(static_cast<int32_t>(parseTree.GetErrorStart()));
        errors += ": ";
        errors += parseTree.GetErrorContext();
        errors += "\n\n";
    };
    parseTree.ParseFirstBlock();
    collect();
    // The loop ends when the tree has no more blocks or on a cancel. The error of the last request
    // is collected before the loop is left, so an error in the final block is not lost.
    while (!Cancelled()) {
        const bool more = parseTree.ParseNextBlock(nullptr);
        collect();
        if (!more) break;
    }
    // Done after a cancel as well, so the words of this source do not reach the parse of the next
    // one.
    conditions.RemoveAll();

    const cQString& sourceErrors = source.GetErrorText();
    // Errors are tested before the cancel check below: a parse that was cancelled after it had met
    // an error is reported as kBuildSyntaxErrors, with the log written.
    if (!sourceErrors.IsEmpty() || !errors.IsEmpty()) {
        errorsLogged = 1;
        Log("Failed parsing HTML document. Errors follow:\n");
        if (!sourceErrors.IsEmpty()) {
            // Only the source's own error text needs a position here; the entries from the tree
            // had theirs added by collect.
            const cQString position = SourcePosition(source.GetErrorPosition());
            Log(position.GetData(), position.GetLength());
            Log("\n");
            Log(sourceErrors.GetData(), sourceErrors.GetLength());
        }
        Log(errors.GetData(), errors.GetLength());
        CloseLogs();
        return kBuildSyntaxErrors;
    }
    if (Cancelled()) {
        CloseLogs();
        return kBuildCancelled;
    }
    return kBuildOK;
}

// Steps 12 and 13: the book, the temporary table of contents, the stemmers.
uint32_t cVolumeForge::CreateContainers(const cQString& bookPath, const cQString& tempPath) {
    Status("Initializing Output Book Storage");
    // The reason goes to the log as well as to the caller.
    auto refuse = [&](uint32_t code) {
        // The caller must have set failureDetail before this runs, since that text is what gets
        // logged.
        Log(failureDetail.GetData(), failureDetail.GetLength());
        Log("\n");
        errorsLogged = 1;
        CloseLogs();
        return code;
    };
    // Both paths are tested before either container is created, because creating one over an input
    // would destroy the file being built from.
    for (const cQString* path : {&bookPath, &tempPath}) {
        if (NamesInput(path->GetData())) {
            SetFailureDetail(path->GetData(), "would overwrite an input file");
            return refuse(kBuildBookFailed);
        }
    }
    book.reset(new cBkStorage());
    if (int code = book->Create(bookPath.GetData())) {
        cQString reason = "cannot be created (error ";
        reason.FormatInteger(code, 10, true);
        reason += ")";
        SetFailureDetail(bookPath.GetData(), reason.GetData());
        // The half-made container is abandoned before it is released, and book is left null, so
        // nothing later takes it for a usable one.
        book->Abandon();
        book.reset();
        return refuse(kBuildBookFailed);
    }
    tempTOCStorage.reset(new cBkStorage());
    // A simulated failure skips Create altogether yet takes the same way out as a real one. The
    // book exists by now, so it has to be abandoned together with the temporary container.
    if (Simulated(kBuildTempTOCFailed) || tempTOCStorage->Create(tempPath.GetData()) != kBkOK) {
        tempTOCStorage->Abandon();
        tempTOCStorage.reset();
        book->Abandon();
        book.reset();
        CloseLogs();
        return kBuildTempTOCFailed;
    }
    if (!CreateStemmers()) {
        // Passing false abandons both containers. The stemmers are deleted too, because one of
        // them may exist even though the other could not be made.
        FreeStorages(false);
        DeleteStemmers();
        CloseLogs();
        return kBuildStemmersFailed;
    }
    return kBuildOK;
}

// Steps 17 to 35's cancel check. kBuildOK when the build goes on to its
// summary; otherwise the code that the cancel exit returns.
uint32_t cVolumeForge::RunPasses(cSourceReader& reader, cBookInfo& bookInfo, uint32_t& remembered) {
    // All three passes walk this same root, so what happens to the tree between them is seen by
    // the later ones.
    cHTMLTagElement* body = parseTree.GetBodyRoot();

    Log("--- PASS 1 ---\n");
    Status("Starting Pass One");
    tempTOC.reset(new cBkTOCStg());
    tempTOC->Create(tempTOCStorage.get());
    tempTOC->SetCharWidth(1);
    // Section numbers get the full four bytes here because the number of sections is not known
    // before the passes have run; ChooseWidths picks the narrower width for the final table.
    tempTOC->SetSectionWidth(4);
    tempTOC->Add("", 1, 0, 0);
    pageIndex.reset(new cBkTextIndexStg());
    pageIndex->Create(book.get());
    pageIndex->AddValue(0);
    // Each pass starts with the per-pass fields reset, so that its counting begins anew instead of
    // going on from the pass before.
    bookInfo.ResetPassFields();
    // These two lists are cleared here and left out of the clearing before pass 2, so entries made
    // in pass 1 survive. Adding them to the loop below would lose those entries.
    strongsHebrew->Clear();
    strongsGreek->Clear();
    // Set after the reset, so the reset cannot undo it. This is the starting value to which
    // ChooseWidths later adds the bytes for words and punctuation.
    bookInfo.textSizeEstimate = 4;
    Pass1(body, reader, bookInfo);

    if (Cancelled()) return kBuildCancelled;
    Status("Storing Page Index");
    pageIndex->WriteValues();
    if (!bookInfo.isBible) LogTableOfContents();

    if (Cancelled()) return kBuildCancelled;
    Status("Pass Two");
    Log("--- PASS 2 ---\n");
    for (cWordList* list : {words.get(), punctuation.get(), wordSyncs.get(), verseIndex.get(),
                            commentarySyncs.get(), stems.get(), metaphones.get()})
        list->Clear();
    // The flags must be read before ResetPassFields is called for pass 2, since they tell what
    // pass 1 or the meta tags found.
    if (bookInfo.hasStrongsGreek || bookInfo.hasStrongsHebrew ||
        !bookInfo.attributeDefs.IsEmpty()) {
        Status("Processing <ls_attr> Tags");
        parseTree.MergeTextNodes(nullptr);
    }
    if (Cancelled()) return kBuildCancelled;
    // The linking comes after text nodes are merged and before pass 2, so passes 2 and 3 go
    // through the same tree. If it ran between them, the word lists and widths from pass 2 might
    // not fit what pass 3 meets.
    if (linkBibleVerses) {
        Status("Auto-Linking Bible References");
        AutoLinkReferences(body, bookInfo);
        if (Cancelled()) return kBuildCancelled;
    }
    if (wantTranslitResults)
        SetupFontsWithTransliteration();
    else
        SetupFonts();
    images.reset(new cBkFileStg());
    bookInfo.ResetPassFields();
    Pass2(body, reader, bookInfo);
    if (Cancelled()) return kBuildCancelled;

    // False from here or from ChooseWidths means only that the build was cancelled; neither has
    // another failure to report.
    if (!SortAndLogLists(bookInfo)) return kBuildCancelled;
    StoreWordLists(bookInfo);
    cTextWidths widths;
    if (!ChooseWidths(bookInfo, widths)) return kBuildCancelled;

    if (Cancelled()) return kBuildCancelled;
    // The images join the book from the committed container; its files are
    // opened only now, one at a time.
    const bool imagesCommitted = !images->IsOpen() || images->Commit() == kBkOK;
    // The container is released before its file is added to the book, and before the result of the
    // commit is looked at, so it is gone on the failure path too. A container that was never
    // opened had nothing to commit and counts as a success.
    images.reset();
    if (!imagesCommitted) return kBuildImagesFailed;
    if (bookInfo.hasImages || Simulated(kBuildImagesFailed)) {
        const cQString path = ImageFilesPath();
        if (Simulated(kBuildImagesFailed) ||
            book->AddFileStream(0, path.GetData(), "IMAGES") != kBkOK)
            return kBuildImagesFailed;
    }
    // The anchor and map tables end here; pass 3 starts with them empty and cannot look anything
    // up in them.
    anchorNames.RemoveAll();
    anchorSections.RemoveAll();
    mapNames.RemoveAll();
    mapBlocks.RemoveAll();

    // This has to come before the reset below: the verse sync width is taken from maxWordsInBlock,
    // and FillInfo is given the bookInfo as pass 2 left it.
    CreatePass3Storages(bookInfo, widths);
    bookInfo.ResetPassFields();
    Pass3(body, reader, bookInfo);
    if (Cancelled()) return kBuildCancelled;

    if (!StoreConcordances(bookInfo)) return kBuildCancelled;
    // A node failure does not end the build. The text limit is tested afterwards and replaces it,
    // because that code makes Finish throw the book away, while a book with failed nodes is still
    // committed.
    remembered = StoreNodes(bookInfo);
    if (textLimitExceeded) remembered = kBuildLimitExceeded;

    // A cancel only skips this step; the check after it returns the code.
    if (!Cancelled() && (bookInfo.isBible || Simulated(kBuildBibleRefFailed))) {
        const cQString path = ScratchPath(kBibleRefFilesName);
        if (Simulated(kBuildBibleRefFailed) ||
            book->AddFileStream(0, path.GetData(), "BIBLEREF") != kBkOK)
            return kBuildBibleRefFailed;
    }
    if (Cancelled()) return kBuildCancelled;
    return kBuildOK;
}

// ---- word lists ----------------------------------------------------------------------

// How a list's entries are written: with the best-N mark or only the count,
// and how a canonical entry is recognised.
enum class cVolumeForge::cListStyle { kWords, kPunctuation, kWordSync, kCounts };

// Sorts one list and, with a title and an open log, writes it out. False means cancelled. A null
// title still does the sorting, which the later steps need, and leaves out only the log text.
bool cVolumeForge::SortAndLogList(cWordList& list, const char* title, cListStyle style) {
    list.CollectMostFrequent();
    list.ChooseCapitalization();
    if (!title || !logFile.IsOpen()) return !Cancelled();
    Log(title);
    cBestNList& best = list.GetBestList();
    cQString16 word, form;
    cQString shown;
    int32_t counters[cWordList::kNumCounters];
    int position = 1;
    // The walk starts at position 1 and is over when the position becomes 0 or no word is
    // returned. The cancel check inside keeps a long list from delaying a stop.
    while (position != 0 && list.NextWord(position, word, counters)) {
        if (Cancelled()) return false;
        cWordList::ChooseForm(word, counters, form);
        const int32_t count = counters[cWordList::kTotalCounter];
        const char* canonical = "";
        if (style == cListStyle::kWordSync) {
            cWordList::StoredForm(form, shown);
            // Counts the 0xFF bytes in front of the stored form and cuts them off: bytes FF FF 61
            // 62 give two marks and are shown as "ab" with the canonical label. The cast is needed
            // where char is signed, as such a byte would then compare as -1 and never equal 0xFF.
            int marks = 0;
            while (marks < shown.GetLength() &&
                   static_cast<uint8_t>(shown.GetData()[marks]) == 0xFF)
                ++marks;
            if (marks > 0) {
                shown.KeepMid(marks);
                canonical = "[CANONICAL] ";
            }
        } else if (style == cListStyle::kWords && form.GetLength() > 0 &&
                   form.GetAt(0) == cWordList::kCanonicalMark) {
            // In the word list the mark is a single UTF-16 unit at the front, so the text starts
            // one unit later. The length test before it keeps an empty form from being indexed.
            shown.SetFromUTF16(form.GetData() + 1);
            canonical = "[CANONICAL] ";
        } else {
            shown.SetFromUTF16(form.GetData());
        }
        // Words and punctuation get an extra first column with a star for entries of the best
        // list, such as "*", tab, 12, tab, word. The other lists begin with the count.
        if (style == cListStyle::kWords || style == cListStyle::kPunctuation)
            LogF("%s\t%d\t", best.Find(word) >= 0 ? "*" : "", count);
        else
            LogF("%d\t", count);
        Log(canonical);
        Log(shown.GetData(), shown.GetLength());
        Log("\n");
    }
    return !Cancelled();
}

// Step 24's sorting and logging, a cancel check after each list.
bool cVolumeForge::SortAndLogLists(const cBookInfo& bookInfo) {
    Status("Sorting and Logging Word List");
    if (!SortAndLogList(*words, "Word List\n---------\n", cListStyle::kWords)) return false;
    Status("Sorting and Logging Punctuation List");
    if (!SortAndLogList(*punctuation, "Punc List\n---------\n", cListStyle::kPunctuation))
        return false;
    Status("Sorting and Logging Other Lists");
    const char* internal = nullptr;  // title of a list logged only in an internal build
    // A list is handled only when its flag in bookInfo is set. StoreWordLists and
    // CreatePass3Storages test the same flags, so a new optional list has to be added in all three
    // places.
    if (bookInfo.hasWordSync &&
        !SortAndLogList(*wordSyncs, "Word Sync List\n--------------\n", cListStyle::kWordSync))
        return false;
    internal = internalBuild ? "Verse Index List\n----------------\n" : nullptr;
    if (bookInfo.hasVerseRefs && !SortAndLogList(*verseIndex, internal, cListStyle::kCounts))
        return false;
    internal = internalBuild ? "Commentary Verse Sync List\n--------------------------\n" : nullptr;
    if (bookInfo.hasCommentarySync &&
        !SortAndLogList(*commentarySyncs, internal, cListStyle::kCounts))
        return false;
    if (bookInfo.hasStrongsHebrew && !SortAndLogList(*strongsHebrew,
                                                     "Strongs Hebrew Word Attributes List\n"
                                                     "-----------------------------------\n",
                                                     cListStyle::kCounts))
        return false;
    if (bookInfo.hasStrongsGreek &&
        !SortAndLogList(*strongsGreek,
                        "Strongs Greek Word Attribute List\n---------------------------------\n",
                        cListStyle::kCounts))
        return false;
    if (!bookInfo.attributeDefs.IsEmpty()) {
        // The affix list has no title in any build, so it is sorted but not logged.
        if (affixList && !SortAndLogList(*affixList, nullptr, cListStyle::kCounts)) return false;
        cQString title;
        for (size_t i = 0; i < attributeWordLists.size(); ++i) {
            // Names and word lists are matched by index. A missing name gives an empty one, so the
            // list is still sorted and logged.
            const cQString* name = attributeNames.GetAt(static_cast<int>(i));
            title = name ? *name : cQString();
            title += " Attribute List\n---------------------------------\n";
            if (!SortAndLogList(*attributeWordLists[i], title.GetData(), cListStyle::kCounts))
                return false;
        }
    }
    internal = internalBuild ? "Word Stems List\n---------------\n" : nullptr;
    if (!SortAndLogList(*stems, internal, cListStyle::kCounts)) return false;
    internal = internalBuild ? "Metaphones List\n---------------\n" : nullptr;
    return SortAndLogList(*metaphones, internal, cListStyle::kCounts);
}

// Step 24's storing; SGRK goes before SHEA although SHEA is logged first.
void cVolumeForge::StoreWordLists(const cBookInfo& bookInfo) {
    cBkStorage* b = book.get();
    words->WriteStorage(b, kBkTag("WRDS"), 16);
    punctuation->WriteStorage(b, kBkTag("PUNC"), 1);
    if (bookInfo.hasWordSync) wordSyncs->WriteStorage(b, kBkTag("WSYN"), 16);
    if (bookInfo.hasVerseRefs) verseIndex->WriteStorage(b, kBkTag("VIDX"), 16);
    if (bookInfo.hasCommentarySync) commentarySyncs->WriteStorage(b, kBkTag("VSYN"), 32);
    if (bookInfo.hasStrongsGreek) strongsGreek->WriteStorage(b, kBkTag("SGRK"), 32);
    if (bookInfo.hasStrongsHebrew) strongsHebrew->WriteStorage(b, kBkTag("SHEA"), 32);
    stems->WriteStorage(b, kBkTag("STEM"), 32);
    metaphones->WriteStorage(b, kBkTag("PHON"), 32);
    cQString name;
    // Each list is stored under its attribute's name with "WL" added: an attribute "case" gives
    // "caseWL", and StoreConcordances writes its partner as "caseCONC".
    for (size_t i = 0; i < attributeWordLists.size(); ++i) {
        const cQString* attribute = attributeNames.GetAt(static_cast<int>(i));
        name = attribute ? *attribute : cQString();
        name += "WL";
        attributeWordLists[i]->WriteNamedStorage(b, name.GetData(), 32);
    }
    if (affixList) affixList->WriteStorage(b, kBkTag("PXSX"), 32);
}

// What the estimate of a word leaves out, beyond what it added for its class
// codes and its number: the class code of every occurrence whose class
// differs from the stored form's (five bytes for a mixed one, which carries
// its mask), and the fourth byte of the numbers from 81918 on.
uint64_t cVolumeForge::OmittedTextBytes(const cQString16& word, const int32_t* c, bool best,
                                        int factor, uint64_t added) {
    const uint64_t total = static_cast<uint32_t>(c[cWordList::kTotalCounter]);
    // The buffer is a member reused for every word, which spares an allocation per call; its
    // content is valid only until the next call.
    cQString16& form = estimateForm_;
    cWordList::ChooseForm(word, c, form);
    int32_t mask = 0;
    const int stored = CapitalizationClass(form, mask);
    uint64_t seen = 0;
    uint64_t codes = 0;
    // Occurrences missing from the counters before the mask count as mixed. With a total of 10, 6
    // in the stored class and 3 in others, one is left as mixed, so codes becomes 3 + 5 = 8; if
    // the caller had added 3, then 5 were omitted.
    for (int k = 0; k < cWordList::kMaskCounter; ++k) {
        const uint64_t count = static_cast<uint32_t>(c[k]);
        seen += count;
        if (k != stored) codes += count;
    }
    const uint64_t mixed = total > seen ? total - seen : 0;
    if (stored != kCapsMixed) codes += 5 * mixed;
    // The values are unsigned, so a plain subtraction would wrap to a huge number whenever the
    // caller had added more than is needed here.
    uint64_t omitted = codes > added ? codes - added : 0;
    if (!best) {
        const int number = words->GetFinalList().Find(form);
        // The caller chose its factor by the place in the walk, while the size depends on the
        // number in the final list. For number 81950 with factor 3, four bytes are needed, so 7
        // occurrences add 7 bytes. A form that is not found adds nothing.
        const int bytes = number < 0 ? 0 : number < 16383 ? 2 : number < 81918 ? 3 : 4;
        if (bytes > factor) omitted += total * static_cast<uint64_t>(bytes - factor);
    }
    return omitted;
}

// Step 25: the widths of SECT and TOFC and the estimate of the TEXT size
// that picks SECT's text-offset width.
bool cVolumeForge::ChooseWidths(cBookInfo& bookInfo, cTextWidths& widths) {
    widths.block = WidthOf(static_cast<uint32_t>(bookInfo.currentBlock));
    // TOFC links hold entry numbers, all ones meaning "none": the width must
    // keep the last entry's number below all ones. Entries are one per
    // section and entry 0 in other books, one per heading in a Bible.
    const uint32_t entries = std::max(static_cast<uint32_t>(bookInfo.sectionCount) + 1,
                                      tempTOC ? tempTOC->GetNumEntries() : 0u);
    // The count is measured, not the last number, which is one less. With 255 entries the last is
    // 254 and one byte will do; with 256 the last is 255, which is all ones in one byte, and
    // WidthOf(256) gives 2.
    widths.section = WidthOf(entries);
    // Summed in 64 bits so that a very large book cannot wrap round to a small estimate. Too low a
    // result would give SECT a width that its later text offsets do not fit.
    uint64_t estimate = bookInfo.textSizeEstimate;
    cQString16 word;
    int32_t c[cWordList::kNumCounters];

    cBestNList& bestPunctuation = punctuation->GetBestList();
    int position = 1;
    for (int n = 0; position != 0 && punctuation->NextWord(position, word, c); ++n) {
        if (Cancelled()) return false;
        const uint64_t count = static_cast<uint32_t>(c[cWordList::kTotalCounter]);
        // An entry of the best list costs one byte an occurrence, the others more the later they
        // come in the walk. One at n = 300 that is not in the best list and occurs 10 times adds
        // 30 bytes.
        const int factor = bestPunctuation.Find(word) >= 0 ? 1 : n <= 254 ? 2 : n <= 509 ? 3 : 5;
        estimate += count * factor;
    }
    cBestNList& bestWords = words->GetBestList();
    position = 1;
    for (int n = 0; position != 0 && words->NextWord(position, word, c); ++n) {
        if (Cancelled()) return false;
        const int32_t total = c[cWordList::kTotalCounter];
        const int32_t mask = c[cWordList::kMaskCounter];
        const bool oneClass = c[0] == total || c[1] == total || c[2] == total || c[4] == total;
        uint64_t added = 0;  // for class codes
        // Counts of 6, 3, 1 and 0 for a total of 10 and mask 0 add 4 bytes; with mask -1 another
        // 40 are added. Under another mask nothing is added here, and OmittedTextBytes accounts
        // for all the codes.
        if (!oneClass && (mask == 0 || mask == -1)) {
            added = static_cast<uint64_t>(static_cast<uint32_t>(c[1])) +
                    static_cast<uint32_t>(c[2]) + static_cast<uint32_t>(c[4]);
            if (mask == -1) added += 4 * static_cast<uint64_t>(static_cast<uint32_t>(total));
        }
        estimate += added;
        const bool best = bestWords.Find(word) >= 0;
        const int factor = best ? 1 : n <= 16382 ? 2 : n <= 81980 ? 3 : 4;
        estimate += static_cast<uint64_t>(static_cast<uint32_t>(total)) * factor;
        estimate += OmittedTextBytes(word, c, best, factor, added);
    }
    // The stored field has 32 bits and is held at its maximum, while the width is chosen from the
    // full sum: 70000 gives three bytes, and anything above 0xFFFFFE gives four.
    bookInfo.textSizeEstimate = static_cast<uint32_t>(std::min<uint64_t>(estimate, UINT32_MAX));
    widths.textOffset = WidthWithNone(estimate);
    return true;
}

// ---- Pass 3 and storing ----------------------------------------------------------------

cConcordance* cVolumeForge::GetAttributeConcordance(const char* name) {
    // Finds the concordance of an attribute, making it on first use. The given name is lowered
    // before an exact comparison, so the known names must be in lower case to match. Null is
    // returned for an unknown name or one without a word list; a null name is looked up as an
    // empty one.
    cQString lowered = name ? name : "";
    lowered.MakeLower();
    int index = -1;
    for (int i = 0; i < attributeNames.GetSize(); ++i) {
        const cQString* known = attributeNames.GetAt(i);
        if (known && known->Compare(lowered.GetData()) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0 || static_cast<size_t>(index) >= attributeWordLists.size()) return nullptr;
    // Only the slot for this index is filled when the vector grows. CreatePass3Storages asks for
    // the names in ascending order, so that no slot is passed over.
    if (static_cast<size_t>(index) >= attributeConcordances.size()) {
        attributeConcordances.resize(static_cast<size_t>(index) + 1);
        attributeConcordances[static_cast<size_t>(index)].reset(new cConcordance(
            attributeWordLists[static_cast<size_t>(index)]->GetFinalList().GetSize()));
    }
    return attributeConcordances[static_cast<size_t>(index)].get();
}

// Steps 28 to 30: the concordances and the substorages Pass 3 writes.
void cVolumeForge::CreatePass3Storages(cBookInfo& bookInfo, const cTextWidths& widths) {
    Status("Pass Three");
    Log("--- PASS 3 ---\n");
    // A concordance gets one row for each entry of the list's final form, so the lists must be
    // finished before this and must not change afterwards.
    auto rows = [](const std::unique_ptr<cWordList>& list) {
        return new cConcordance(list->GetFinalList().GetSize());
    };
    wordConcordance.reset(rows(words));
    stemConcordance.reset(rows(stems));
    metaphoneConcordance.reset(rows(metaphones));
    // A concordance that the book does not need is not made here; the storing step skips null
    // ones.
    if (bookInfo.hasWordSync) wordSyncConcordance.reset(rows(wordSyncs));
    if (bookInfo.hasVerseRefs) verseConcordance.reset(rows(verseIndex));
    if (bookInfo.hasCommentarySync) commentarySyncConcordance.reset(rows(commentarySyncs));
    if (bookInfo.hasStrongsHebrew) strongsHebrewConcordance.reset(rows(strongsHebrew));
    if (bookInfo.hasStrongsGreek) strongsGreekConcordance.reset(rows(strongsGreek));
    if (!bookInfo.attributeDefs.IsEmpty())
        for (int i = 0; i < attributeNames.GetSize(); ++i)
            GetAttributeConcordance(attributeNames.GetAt(i)->GetData());

    cBkStorage* b = book.get();
    text.reset(new cBkTextStg());
    text->Create(b);
    verseSync.reset(new cBkVerseSyncStg());
    verseSync->Create(b);
    verseSync->SetIsABible(bookInfo.isBible);
    verseSync->SetKeyWidth(3);
    // A datum is the number, from 1, of the word after a sync: at most one
    // past the most words in a block.
    verseSync->SetDataWidth(WidthWithNone(uint64_t{bookInfo.maxWordsInBlock} + 1));
    sections.reset(new cBkSectionStg());
    sections->Create(b);
    // The widths must be set before the first section is added below, as they decide how an entry
    // is written.
    sections->SetBlockWidth(widths.block);
    sections->SetTextOffsetWidth(widths.textOffset);
    toc.reset(new cBkTOCStg());
    toc->Create(b);
    toc->SetCharWidth(1);
    toc->SetSectionWidth(widths.section);
    info.reset(new cBkGenInfoStg());
    info->Create(b);
    info->SetCharWidth(1);  // the only width a reader accepts
    FillInfo(bookInfo);

    // Section 0 starts at block 0 and at the present size of the text, so the text substorage has
    // to be created first.
    sections->AddSection(0, text->GetSize());
    // A Bible opens with a zero sync entry, the other books with an empty entry 0 in the table of
    // contents. That entry is the one extra that ChooseWidths allows for in its count.
    if (bookInfo.isBible) {
        const uint8_t zeros[4] = {};
        verseSync->AddEntry(zeros, 0);
    } else {
        toc->Add("", 1, 0, 0);
    }
    if (bookInfo.hasDateSync) {
        dateSync.reset(new cBkDateSyncStg());
        dateSync->Create(b);
        SetStartDate(bookInfo);
    }
}

// Step 32: each concordance stored under its tag and deleted at once.
bool cVolumeForge::StoreConcordances(const cBookInfo& bookInfo) {
    cBkStorage* b = book.get();
    // The reset frees the memory before the next concordance is handled, and a null one passes
    // through without being stored. After a cancel, FreeStorages releases whatever is left.
    auto store = [b](std::unique_ptr<cConcordance>& concordance, uint32_t tag) {
        if (concordance) concordance->Store(b, tag);
        concordance.reset();
    };
    Status("Storing Concordance");
    store(wordConcordance, kBkTag("CONC"));
    if (Cancelled()) return false;
    store(stemConcordance, kBkTag("STMC"));
    if (Cancelled()) return false;
    store(metaphoneConcordance, kBkTag("PHNC"));
    struct cLater {
        bool wanted;
        const char* status;
        std::unique_ptr<cConcordance>* concordance;
        uint32_t tag;
    };
    const cLater later[] = {
        {bookInfo.hasWordSync != 0, "Storing Word Sync Concordance", &wordSyncConcordance,
         kBkTag("WSCN")},
        {bookInfo.hasVerseRefs != 0, "Storing Verse Concordance", &verseConcordance,
         kBkTag("VCON")},
        {bookInfo.hasCommentarySync != 0, "Storing Verse Sync Concordance",
         &commentarySyncConcordance, kBkTag("VSCN")},
        {bookInfo.hasStrongsHebrew != 0, "Storing Strong's Hebrew Concordance",
         &strongsHebrewConcordance, kBkTag("SHCN")},
        {bookInfo.hasStrongsGreek != 0, "Storing Strong's Greek Concordance",
         &strongsGreekConcordance, kBkTag("SGCN")},
    };
    for (const cLater& l : later) {
        // After a cancel the loop passes over the remaining rows without storing them, and the
        // final return reports it.
        if (Cancelled() || !l.wanted) continue;
        Status(l.status);
        store(*l.concordance, l.tag);
    }
    if (!bookInfo.attributeDefs.IsEmpty()) {
        cQString name;
        for (size_t i = 0; i < attributeConcordances.size() && !Cancelled(); ++i) {
            const cQString* attribute = attributeNames.GetAt(static_cast<int>(i));
            // The message is put together only when someone will receive it; the same string is
            // then reused for the name of the stream.
            if (delegate) {
                name = "Storing ls_attr concordance for ";
                if (attribute) name += *attribute;
                Status(name.GetData());
            }
            name = attribute ? *attribute : cQString();
            name += "CONC";
            if (attributeConcordances[i]) attributeConcordances[i]->StoreNamed(b, name.GetData());
            attributeConcordances[i].reset();
        }
    }
    return !Cancelled();
}

// Step 33: the parse tree stored as HTML nodes; 9 when that fails.
uint32_t cVolumeForge::StoreNodes(const cBookInfo& bookInfo) {
    Status("Storing HTML Nodes");
    uint32_t code = kBuildOK;
    {
        // The node storage lives in its own block, so it is destroyed before the method returns
        // and well before FreeStorages commits the book it writes to.
        cBkHTMLNodeStg nodes(kBkTag("NODE"));
        nodes.Create(book.get());
        // The translation number is looked up from the abbreviation for a Bible only; other books
        // pass 0.
        const int translation =
            bookInfo.isBible ? KnownTranslationNumber(bookInfo.abbrev.GetData()) : 0;
        if (Simulated(kBuildNodesFailed) ||
            !nodes.StoreTree(parseTree, text->GetTextLength(), translation)) {
            Log("Node storage failed!\n");
            errorsLogged = 1;
            code = kBuildNodesFailed;
        }
        Status("Logging Summary Statistics");
    }
    return code;
}

bool cVolumeForge::CreateStemmers() {
    // Both stemmers are required. When one cannot be made the other may be left behind, and the
    // caller must then call DeleteStemmers.
    if (Simulated(kBuildStemmersFailed)) return false;
    englishStemmer = cStemmer::Create("earlyenglish", "UTF_8");
    spanishStemmer = cStemmer::Create("spanish", "UTF_8");
    return englishStemmer && spanishStemmer;
}

void cVolumeForge::DeleteStemmers() {
    englishStemmer.reset();
    spanishStemmer.reset();
}

// ---- the end of a build ----------------------------------------------------------------

void cVolumeForge::FreeStorages(bool commit) {
    // An abandoned container takes no more writes: the substorages below then
    // leave their indexes unwritten.
    if (!commit && book) book->Abandon();
    if (!commit && images) images->Abandon();
    // The temporary table of contents is abandoned even when the book is kept, because it serves
    // only the build.
    if (tempTOCStorage) tempTOCStorage->Abandon();

    // Everything that writes into the book is released before the commit below. A substorage
    // destroyed later would have its index missing from the committed book, or would reach for a
    // container that no longer exists.
    verseSync.reset();
    sections.reset();
    pageIndex.reset();
    text.reset();
    info.reset();  // appends the KeyString to a book still being written
    toc.reset();
    images.reset();
    dateSync.reset();
    verseConcordance.reset();
    wordSyncConcordance.reset();
    commentarySyncConcordance.reset();
    strongsHebrewConcordance.reset();
    strongsGreekConcordance.reset();
    for (std::unique_ptr<cConcordance>& c : attributeConcordances) c.reset();
    wordConcordance.reset();
    stemConcordance.reset();
    metaphoneConcordance.reset();
    if (book) {
        // A book that is no longer open has nothing to commit and leaves kBkOK, so the result
        // tells something only when the caller asked for a commit.
        commitResult_ = book->IsOpen() ? book->Commit() : kBkOK;
        book.reset();
    }
    // The table goes before the container it was created in.
    tempTOC.reset();
    tempTOCStorage.reset();
}

// The cancel exit of every stage after the containers exist, also taken by
// the failures 7 and 15 with their own codes.
uint32_t cVolumeForge::CancelExit(uint32_t code) {
    // The storages go first, since they may still use the other parts, and the scratch files last,
    // when nothing should hold them open. The code is passed through unchanged.
    FreeStorages(false);
    DeleteStemmers();
    CloseLogs();
    RemoveScratchFiles();
    return code;
}

// Step 35 after its cancel check: the summary, then the teardown of a build
// that ran to its end.
uint32_t cVolumeForge::Finish(cBookInfo& bookInfo, const cQString& bookPath, uint32_t remembered) {
    LogSummary(bookInfo, remembered);
    if (Simulated(kBuildLimitExceeded)) remembered = kBuildLimitExceeded;
    // Only the exceeded limit costs the book. After a node failure it is still committed, though
    // the build returns that failure.
    const bool keep = remembered != kBuildLimitExceeded;
    FreeStorages(keep);
    // A remembered failure outranks logged errors, and those outrank success. A failed commit
    // below replaces any of them, as there is then no usable book.
    uint32_t result = remembered != kBuildOK ? remembered
                      : errorsLogged         ? kBuildErrorsLogged
                                             : kBuildOK;
    if (keep && commitResult_ != kBkOK) {
        cQString reason = "could not be written (error ";
        reason.FormatInteger(commitResult_, 10, true);
        reason += ")";
        SetFailureDetail(bookPath.GetData(), reason.GetData());
        Log(failureDetail.GetData(), failureDetail.GetLength());
        Log("\n");
        errorsLogged = 1;
        result = kBuildBookFailed;
    } else if (keep) {
        // The callback runs once the commit has succeeded and before the log steps read the book
        // back by its path, so a failure in those does not hold it up.
        if (onBookCommitted) onBookCommitted(bookPath.GetData());
        int code = LogMetaData(bookPath.GetData());
        if (internalBuild) {
            const int directory = LogDirectory(bookPath.GetData());
            // The directory is logged even when the metadata could not be, and the first failure
            // is the one reported.
            if (code == kBkOK) code = directory;
        }
        if (code != kBkOK) {
            LogReadBackFailure(bookPath, code);
            // The book itself was written, so a failed read-back only turns a success into
            // kBuildErrorsLogged and leaves a remembered failure as it is.
            if (result == kBuildOK) result = kBuildErrorsLogged;
        }
    }
    DeleteStemmers();
    // CloseLogs stands first in the condition so that it runs whatever the result. It must come
    // after the last Log call, and its failure replaces only the two mildest results, so a more
    // serious code is not hidden.
    if (!CloseLogs() && (result == kBuildOK || result == kBuildErrorsLogged)) {
        SetFailureDetail(logTarget_.GetData(), "could not be written");
        result = kBuildLogFailed;
    }
    RemoveScratchFiles();
    return result;
}

// RunPasses adds the file at this path to the book as "IMAGES", so the images container has to be
// written under the same path.
cQString cVolumeForge::ImageFilesPath() const {
    return ScratchPath("ImageFiles.bin");
}
