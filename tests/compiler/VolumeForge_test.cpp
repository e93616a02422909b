// The build driver end to end: every result code with what it leaves in the
// source's folder, cancelling at each stage, the log of a failed parse, and
// the streams of a book built by the driver alone.
#include "compiler/VolumeForge.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/BookSources.h"
#include "tests/support/ScratchDir.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string Str(const cQString& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetLength()));
}

const char kBOM[] = "\xEF\xBB\xBF";
const char kEarlierBook[] = "an earlier book";
const std::string kValid = "<html><head><title>t</title>" + vftest::kRequiredMetas +
                           "</head><body>\n<p>Hello.</p>\n<p>World.</p>\n</body></html>\n";

// Clears keepGoing when a chosen status arrives; records every status.
class cCancelAt : public cVolumeForgeProgressDelegate {
public:
    cCancelAt(cVolumeForge& builder, std::string when)
        : builder_(builder), when_(std::move(when)) {}
    void UpdateStatusText(const char* text) override {
        statuses.push_back(text);
        if (text == when_) builder_.keepGoing = false;
    }
    std::vector<std::string> statuses;

private:
    cVolumeForge& builder_;
    std::string when_;
};

struct cBuild {
    vftest::ScratchDir dir;
    cVolumeForge builder;

    explicit cBuild(const Files& files, bool earlierBook = true) {
        for (const auto& [name, content] : files) {
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos) mkdir((dir / name.substr(0, slash)).c_str(), 0700);
            EXPECT_TRUE(vftest::WriteText(dir / name, content)) << name;
        }
        if (earlierBook) {
            EXPECT_TRUE(vftest::WriteText(dir / "book.cvm", kEarlierBook));
        }
        builder.inputPath = (dir / "book.htm").c_str();
        builder.banner = "banner line";
    }
    uint32_t Run() { return builder.Build(); }
    // The build in a child process whose files may grow to `bytes` at most (a
    // write past it fails); its result, or -1 when it did not exit.
    int RunUnderFileSizeLimit(rlim_t bytes) {
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(static_cast<int>(Run()));
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    std::string Log() const { return vftest::ReadText(dir / "book.log"); }
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The streams of a book: (id as text, name) in file order.
std::vector<std::string> StreamNames(const std::string& path) {
    std::vector<std::string> names;
    cBkStorage book;
    if (book.Open(path.c_str()) != kBkOK) return {"<cannot open>"};
    cBkStreamTable& table = book.GetStreamTable();
    for (int i = 0; i < table.GetCount(); ++i) {
        const cBkStreamEntry* e = table.GetAt(i);
        if (e->id == 0) continue;
        if (e->name) {
            names.push_back(e->name);
        } else {
            std::string tag;
            for (int b = 0; b < 4; ++b) tag += static_cast<char>((e->id >> (8 * b)) & 0xFF);
            names.push_back(tag);
        }
    }
    return names;
}

// Every result code: how it is brought about, what the folder holds
// afterwards (no staged or temporary file among it), and whether an earlier
// book at the book's path survives.
TEST(VolumeForgeTest, ResultCodes) {
    struct cCodeCase {
        const char* name;
        Files files;
        std::function<void(cBuild&)> setup;
        uint32_t code;
        std::vector<std::string> left;  // besides the files given
        bool bookKept;                  // the earlier book is there unchanged
    };
    Files deep = {{"book.htm", "<html><body><!-- #include file=d1.htm --></body></html>\n"}};
    for (int i = 1; i <= 33; ++i)
        deep.push_back({"d" + std::to_string(i) + ".htm",
                        "<!-- #include file=d" + std::to_string(i + 1) + ".htm -->\n"});
    deep.back().second = "<p>deep</p>\n";
    auto including = [](const std::string& name) {
        return Files{
            {"book.htm", "<html><body>\n<!-- #include file=\"" + name + "\" -->\n</body></html>\n"},
            {name, "<p>Included.</p>\n"}};
    };
    auto none = [](cBuild&) {};
    auto simulate = [](uint32_t code) {
        return [code](cBuild& b) { b.builder.simulatedFailure = code; };
    };
    const cCodeCase cases[] = {
        {"success", {{"book.htm", kValid}}, none, kBuildOK, {"book.cvm", "book.log"}, false},
        {"empty path",
         {{"book.htm", kValid}},
         [](cBuild& b) { b.builder.inputPath = ""; },
         kBuildNoSource,
         {"book.cvm"},
         true},
        {"missing source", {}, none, kBuildNoSource, {"book.cvm"}, true},
        {"missing include",
         {{"book.htm", "<html><body>\n<!-- #include file=none.htm -->\n</body></html>\n"}},
         none,
         kBuildNoSource,
         {"book.cvm"},
         true},
        {"include cycle",
         {{"book.htm", "<html><body>\n<!-- #include file=a.htm -->\n</body></html>\n"},
          {"a.htm", "<!-- #include file=book.htm -->\n"}},
         none,
         kBuildNoSource,
         {"book.cvm"},
         true},
        {"33 levels of includes", deep, none, kBuildNoSource, {"book.cvm"}, true},
        {"FIFO include",
         {{"book.htm", "<html><body>\n<!-- #include file=pipe.htm -->\n</body></html>\n"}},
         [](cBuild& b) { mkfifo((b.dir / "pipe.htm").c_str(), 0600); },
         kBuildNoSource,
         {"book.cvm", "pipe.htm"},
         true},
        {"the book path names an include",
         including("book.cvm"),
         [](cBuild& b) { vftest::WriteText(b.dir / "book.cvm", "<p>Included.</p>\n"); },
         kBuildBookFailed,
         {"book.log"},
         true},
        {"the temporary path names an include",
         including("book_tempTOC.cvm"),
         none,
         kBuildBookFailed,
         {"book.cvm", "book.log"},
         true},
        {"the log path names an include",
         including("book.log"),
         none,
         kBuildLogFailed,
         {"book.cvm"},
         true},
        {"a folder at the log path",
         {{"book.htm", kValid}},
         [](cBuild& b) { mkdir((b.dir / "book.log").c_str(), 0700); },
         kBuildLogFailed,
         {"book.cvm", "book.log"},
         true},
        {"a folder at the book path",
         {{"book.htm", kValid}},
         [](cBuild& b) {
             unlink((b.dir / "book.cvm").c_str());
             mkdir((b.dir / "book.cvm").c_str(), 0700);
         },
         kBuildBookFailed,
         {"book.cvm", "book.log"},
         false},
        {"a folder at the temporary path",
         {{"book.htm", kValid}},
         [](cBuild& b) { mkdir((b.dir / "book_tempTOC.cvm").c_str(), 0700); },
         kBuildTempTOCFailed,
         {"book.cvm", "book.log"},
         true},
        {"temporary table of contents",
         {{"book.htm", kValid}},
         simulate(kBuildTempTOCFailed),
         kBuildTempTOCFailed,
         {"book.cvm", "book.log"},
         true},
        {"image files",
         {{"book.htm", kValid}},
         simulate(kBuildImagesFailed),
         kBuildImagesFailed,
         {"book.cvm", "book.log"},
         true},
        {"stemmers",
         {{"book.htm", kValid}},
         simulate(kBuildStemmersFailed),
         kBuildStemmersFailed,
         {"book.cvm", "book.log"},
         true},
        {"HTML nodes: the book is still made",
         {{"book.htm", kValid}},
         simulate(kBuildNodesFailed),
         kBuildNodesFailed,
         {"book.cvm", "book.log"},
         false},
        {"a limit exceeded: the book is refused",
         {{"book.htm", kValid}},
         simulate(kBuildLimitExceeded),
         kBuildLimitExceeded,
         {"book.cvm", "book.log"},
         true},
        {"Bible reference files",
         {{"book.htm", kValid}},
         simulate(kBuildBibleRefFailed),
         kBuildBibleRefFailed,
         {"book.cvm", "book.log"},
         true},
        {"syntax errors",
         {{"book.htm", "<html><body>\n<p>a</b></p>\n</body></html>\n"}},
         none,
         kBuildSyntaxErrors,
         {"book.cvm", "book.log"},
         true},
    };
    for (const cCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        cBuild b(c.files);
        c.setup(b);
        const std::vector<std::string> before = b.dir.List();
        const std::string bookBefore = vftest::ReadText(b.dir / "book.cvm");
        EXPECT_EQ(b.Run(), c.code) << Str(b.builder.failureDetail);
        // No output overwrote an input.
        for (const auto& [name, content] : c.files) {
            if (name != "book.cvm") {
                EXPECT_EQ(vftest::ReadText(b.dir / name), content) << name;
            }
        }
        std::set<std::string> expected(before.begin(), before.end());
        expected.insert(c.left.begin(), c.left.end());
        EXPECT_EQ(b.dir.List(), std::vector<std::string>(expected.begin(), expected.end()));
        const std::string book = vftest::ReadText(b.dir / "book.cvm");
        if (c.bookKept) {
            EXPECT_EQ(book, bookBefore);
        } else if (c.code == kBuildOK || c.code == kBuildNodesFailed) {
            EXPECT_EQ(book.substr(0, 4), std::string(4, '\0'));
            EXPECT_EQ(StreamNames(b.dir / "book.cvm").size(), 14u);
        }
        // A refusal that no log explains leaves a line for the caller.
        if (c.code == kBuildNoSource || c.code == kBuildLogFailed || c.code == kBuildBookFailed) {
            EXPECT_FALSE(b.builder.failureDetail.IsEmpty());
        }
        // The log is in place exactly when the build got as far as opening it.
        const bool logged = c.code != kBuildNoSource && c.code != kBuildLogFailed;
        EXPECT_EQ(!b.builder.logPath.IsEmpty(), logged);
        if (logged) {
            EXPECT_EQ(b.Log().rfind(std::string(kBOM) + "banner line\n", 0), 0u);
        }
    }
}

// The transliteration page is made, empty, when asked for; when it cannot
// be, the build ends with 3 and the log holds only its byte-order mark.
TEST(VolumeForgeTest, TransliterationPage) {
    cBuild ok(Files{{"book.htm", kValid}}, false);
    ok.builder.wantTranslitResults = 1;
    ASSERT_EQ(ok.Run(), kBuildOK);
    EXPECT_EQ(vftest::ReadText(ok.dir / "book.m_TransliterationResults.htm"), "");

    cBuild refused(Files{{"book.htm", kValid}});
    refused.builder.wantTranslitResults = 1;
    ASSERT_EQ(mkdir((refused.dir / "book.m_TransliterationResults.htm").c_str(), 0700), 0);
    EXPECT_EQ(refused.Run(), kBuildTranslitFailed);
    EXPECT_EQ(refused.Log(), kBOM);
    EXPECT_EQ(refused.dir.List(), (std::vector<std::string>{"book.cvm", "book.htm", "book.log",
                                                            "book.m_TransliterationResults.htm"}));
    EXPECT_EQ(vftest::ReadText(refused.dir / "book.cvm"), kEarlierBook);
}

// A source without a folder part is read, with its includes, from the current
// folder, and the outputs go there.
TEST(VolumeForgeTest, PathWithoutFolder) {
    cBuild b(Files{{"book.htm", vftest::BookSource("\n<!-- #include file=inc.htm -->\n")},
                   {"inc.htm", "<p>Included.</p>\n"}},
             false);
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(b.dir.path().c_str()), 0);
    b.builder.inputPath = "book.htm";
    const uint32_t result = b.Run();
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
    EXPECT_EQ(result, kBuildOK) << Str(b.builder.failureDetail);
    EXPECT_EQ(Str(b.builder.inputFolder), "");
    EXPECT_EQ(Str(b.builder.logPath), "book.log");
    EXPECT_EQ(b.dir.List(),
              (std::vector<std::string>{"book.cvm", "book.htm", "book.log", "inc.htm"}));
}

// Cancelling at a chosen status: while reading nothing is written, while
// parsing the log holds only its first line, later the earlier book stays.
TEST(VolumeForgeTest, CancelAtEachStage) {
    struct cCancelCase {
        const char* status;
        std::string source;
        uint32_t code;
        bool log;
    };
    const std::string badFirstBlock =
        "<html><body>\n<ul><p>a</p></ul>\n<ul><p>b</p></ul>\n</body></html>\n";
    const cCancelCase cases[] = {
        {"Reading Input File", kValid, kBuildCancelled, false},
        {"Parsing Input File. (This could take a while...)", kValid, kBuildCancelled, true},
        {"Parsing Input File. (This could take a while...)", badFirstBlock, kBuildSyntaxErrors,
         true},
        {"Initializing Output Book Storage", kValid, kBuildCancelled, true},
        {"Starting Pass One", kValid, kBuildCancelled, true},
        {"Pass Two", kValid, kBuildCancelled, true},
        {"Sorting and Logging Word List", kValid, kBuildCancelled, true},
        {"Pass Three", kValid, kBuildCancelled, true},
        {"Storing Concordance", kValid, kBuildCancelled, true},
        {"Storing HTML Nodes", kValid, kBuildCancelled, true},
    };
    for (const cCancelCase& c : cases) {
        SCOPED_TRACE(c.status);
        cBuild b(Files{{"book.htm", c.source}});
        cCancelAt cancel(b.builder, c.status);
        b.builder.delegate = &cancel;
        EXPECT_EQ(b.Run(), c.code);
        std::vector<std::string> left = {"book.cvm", "book.htm"};
        if (c.log) left.push_back("book.log");
        EXPECT_EQ(b.dir.List(), Sorted(left));
        EXPECT_EQ(vftest::ReadText(b.dir / "book.cvm"), kEarlierBook);
        if (std::string(c.status).rfind("Parsing", 0) == 0 && c.code == kBuildCancelled) {
            EXPECT_EQ(b.Log(), std::string(kBOM) + "banner line\n");
        }
        if (c.code == kBuildSyntaxErrors) {
            // Only the first block was parsed, and its error is logged once.
            const std::string log = b.Log();
            const std::string message = "Required closing tag is missing";
            const size_t first = log.find(message);
            EXPECT_NE(first, std::string::npos) << log;
            EXPECT_EQ(log.find(message, first + 1), std::string::npos) << log;
        }
    }
}

// The log of a failed parse: each block's first error once, with its file and
// line, the last block's among them; nothing else follows.
TEST(VolumeForgeTest, ParseErrorsLogged) {
    const std::vector<std::string> lines = {
        "<html><head><title>t</title></head><body>",
        "<p>one</p>",
        "<ul><p>two</p></ul>",
        "<p>three</p>",
        "<!-- #include file=inc.htm -->",
        "</body></html>",
    };
    std::string source;
    for (const std::string& l : lines) source += l + "\n";
    cBuild b(Files{{"book.htm", source}, {"inc.htm", "<p>four</p>\n<ul><p>five</p></ul>\n"}});
    EXPECT_EQ(b.Run(), kBuildSyntaxErrors);

    // The same text parsed on its own gives the messages and their contexts.
    cHTMLTokenSource tokens;
    cVolumeForge reader;
    reader.inputFolder = (b.dir.path() + "/").c_str();
    reader.keepGoing = true;
    ASSERT_EQ(reader.ReadSource((b.dir / "book.htm").c_str(), tokens.GetSourceText(), 0, 0), 0u);
    tokens.SetReportLevel(10);
    cHTMLParseTree tree;
    tree.SetTokenSource(&cHTMLTokenSource::ReadToken, &tokens);
    std::vector<std::pair<std::string, std::string>> errors;  // message, context
    tree.ParseFirstBlock();
    for (;;) {
        if (!tree.GetErrorMessage().IsEmpty())
            errors.push_back({Str(tree.GetErrorMessage()), Str(tree.GetErrorContext())});
        if (!tree.ParseNextBlock(nullptr)) {
            if (!tree.GetErrorMessage().IsEmpty())
                errors.push_back({Str(tree.GetErrorMessage()), Str(tree.GetErrorContext())});
            break;
        }
    }
    ASSERT_EQ(errors.size(), 2u);
    const std::string path = b.dir / "book.htm";
    const std::string inc = b.dir / "inc.htm";
    const std::string expected =
        std::string(kBOM) + "banner line\n" + "Failed parsing HTML document. Errors follow:\n" +
        errors[0].first + "\n" + path + " Line 3: " + errors[0].second + "\n\n" + errors[1].first +
        "\n" + inc + " Line 2: " + errors[1].second + "\n\n";
    EXPECT_EQ(b.Log(), expected);
}

// An error of the token source (here a conditional never closed) comes first,
// with its position on a line of its own.
TEST(VolumeForgeTest, TokenSourceErrorLogged) {
    cBuild b(Files{{"book.htm", "<html><body>\n<p>a</p>\n<!if X>\n<p>b</p>\n</body></html>\n"}});
    EXPECT_EQ(b.Run(), kBuildSyntaxErrors);
    const std::string log = b.Log();
    const std::string head = std::string(kBOM) + "banner line\n" +
                             "Failed parsing HTML document. Errors follow:\n" +
                             (b.dir / "book.htm") + " Line ";
    EXPECT_EQ(log.rfind(head, 0), 0u) << log;
    EXPECT_NE(log.find("<!endif>"), std::string::npos) << log;
}

// With every later stage empty, the book holds exactly the driver's own
// streams, in the order they were made.
TEST(VolumeForgeTest, BookOfTheDriverAlone) {
    cBuild b(Files{{"book.htm", kValid}}, false);
    ASSERT_EQ(b.Run(), kBuildOK);
    EXPECT_EQ(StreamNames(b.dir / "book.cvm"),
              (std::vector<std::string>{"PAGE", "WRDS", "PUNC", "STEM", "PHON", "TEXT", "SYNC",
                                        "SECT", "TOFC", "INFO", "CONC", "STMC", "PHNC", "NODE"}));
    // A non-Bible gets a first, untitled TOC entry and no first SYNC entry.
    cBkStorage book;
    ASSERT_EQ(book.Open((b.dir / "book.cvm").c_str()), kBkOK);
    cBkTOCStg toc;
    ASSERT_EQ(toc.Open(&book), kBkOK);
    EXPECT_EQ(toc.GetNumEntries(), 1u);
    int level = 0;
    cQString title = "x";
    EXPECT_EQ(toc.ReadEntry(0, &level, title), kBkOK);
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(title.IsEmpty());
    cBkSectionStg sections;
    ASSERT_EQ(sections.Open(&book), kBkOK);
    uint32_t block = 9, offset = 9;
    EXPECT_EQ(sections.GetSection(0, &block, &offset), kBkOK);
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(offset, 4u);  // just after TEXT's header
}

// The log of a build that ran to its end, section by section.
TEST(VolumeForgeTest, LogOfACompleteBuild) {
    cBuild b(Files{{"book.htm", kValid}}, false);
    ASSERT_EQ(b.Run(), kBuildOK);
    const std::string plain = std::string(kBOM) +
                              "banner line\n"
                              "--- PASS 1 ---\n"
                              "Table of Contents\n----------------\n"
                              "--- PASS 2 ---\n"
                              "Word List\n---------\n*\t1\tHello\n*\t1\tWorld\n"
                              "Punc List\n---------\n*\t2\t.\n"
                              "--- PASS 3 ---\n"
                              "\n\n\nSummary Stats\n-------------\n\n"
                              "Unique words: 2\n\nUnique punctuation strings: 1\n\n"
                              "Total blocks: 2\nTotal sections: 0\n\n"
                              "File Version: 1.035\nRequires Program Version: 1.056\n\n"
                              "Meta Data\n---------\n"
                              "Title: Test Book\nSubtitle: \nSort Title: Test Book\n"
                              "Abbreviation: TB\nAuthor: \nPublisher: Publisher\n"
                              "Publisher City: Tyre\nPublisher Date: 2021\nCopyright: (c) 2021\n"
                              "Publisher ID: 9\nBook ID: 2\nEdition: 1\nRevision: 1\n"
                              "Unknown or no sync type\nThis book is in English\n\n";
    EXPECT_EQ(b.Log(), plain);

    cBuild internal(Files{{"book.htm", kValid}}, false);
    internal.builder.internalBuild = 1;
    ASSERT_EQ(internal.Run(), kBuildOK);
    const std::string log = internal.Log();
    EXPECT_NE(log.find("Punc List\n---------\n*\t2\t.\nWord Stems List\n---------------\n"
                       "1\thello\n1\tworld\nMetaphones List\n---------------\n1\thl\n1\twrlt\n"
                       "--- PASS 3 ---\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Book File Directory\n"), std::string::npos);
}

// A file-size limit: the stream files fit, the joined book does not. The
// commit fails, the build answers 5 with a line in the log, and the earlier
// book and the folder stay as they were.
TEST(VolumeForgeTest, FailedCommitKeepsTheEarlierBook) {
    cBuild b(Files{{"book.htm", kValid}});
    EXPECT_EQ(b.RunUnderFileSizeLimit(600), static_cast<int>(kBuildBookFailed));
    EXPECT_EQ(vftest::ReadText(b.dir / "book.cvm"), kEarlierBook);
    EXPECT_EQ(b.dir.List(), (std::vector<std::string>{"book.cvm", "book.htm", "book.log"}));
    EXPECT_NE(b.Log().find("book.cvm' could not be written (error"), std::string::npos) << b.Log();
}

// A log that cannot be written makes a complete build answer 2; the book is
// in place all the same. (The banner makes the log larger than the book.)
TEST(VolumeForgeTest, FailedLogWrite) {
    cBuild b(Files{{"book.htm", kValid}});
    b.builder.banner = std::string(8000, 'b').c_str();
    EXPECT_EQ(b.RunUnderFileSizeLimit(4000), static_cast<int>(kBuildLogFailed));
    EXPECT_EQ(b.dir.List(), (std::vector<std::string>{"book.cvm", "book.htm"}));
    EXPECT_EQ(StreamNames(b.dir / "book.cvm").size(), 14u);
}

void Count(cWordList& list, const char* word, int capClass = 0, int32_t mask = 0, int times = 1) {
    for (int i = 0; i < times; ++i) list.CountWord(cQString16(word), capClass, mask);
}

// The word-list sections of the log: titles, the best-N mark, counts, the
// chosen forms and canonical entries, each list under its condition.
TEST(VolumeForgeTest, WordListSections) {
    for (const bool internal : {false, true}) {
        SCOPED_TRACE(internal ? "internal build" : "plain build");
        vftest::ScratchDir dir;
        cVolumeForge b;
        b.keepGoing = true;
        b.internalBuild = internal;
        ASSERT_TRUE(b.logFile.Create((dir / "book.log").c_str()));
        Count(*b.words, "the", 0, 0, 3);
        Count(*b.words, "god", 2, 0, 2);
        b.words->AddCanonicalWord(cQString16("bara"));
        Count(*b.punctuation, ", ");
        Count(*b.wordSyncs, "abc", 1);
        b.wordSyncs->AddCanonicalWord(cQString16("xyz"));
        Count(*b.verseIndex, "010203");
        Count(*b.commentarySyncs, "040506", 0, 0, 2);
        Count(*b.strongsHebrew, "h430");
        Count(*b.strongsGreek, "g2316");
        Count(*b.stems, "love");
        Count(*b.metaphones, "LF");
        b.attributeNames.Add(cQString("morph"));
        b.attributeWordLists.emplace_back(new cWordList(0));
        Count(*b.attributeWordLists[0], "n-nsm", 0, 0, 4);
        b.affixList.reset(new cWordList(0));
        Count(*b.affixList, "pre");
        cBookInfo info;
        info.hasWordSync = info.hasVerseRefs = info.hasCommentarySync = 1;
        info.hasStrongsHebrew = info.hasStrongsGreek = 1;
        info.attributeDefs = "morph=row";
        ASSERT_TRUE(b.SortAndLogLists(info));
        ASSERT_TRUE(b.logFile.Commit());
        std::string expected =
            "Word List\n---------\n*\t2\tGod\n*\t3\tthe\n\t0\t[CANONICAL] bara\n"
            "Punc List\n---------\n*\t1\t, \n"
            "Word Sync List\n--------------\n1\tABC\n0\t[CANONICAL] xyz\n";
        if (internal)
            expected +=
                "Verse Index List\n----------------\n1\t010203\n"
                "Commentary Verse Sync List\n--------------------------\n2\t040506\n";
        expected +=
            "Strongs Hebrew Word Attributes List\n-----------------------------------\n1\th430\n"
            "Strongs Greek Word Attribute List\n---------------------------------\n1\tg2316\n"
            "morph Attribute List\n---------------------------------\n4\tn-nsm\n";
        if (internal)
            expected +=
                "Word Stems List\n---------------\n1\tlove\n"
                "Metaphones List\n---------------\n1\tLF\n";
        EXPECT_EQ(vftest::ReadText(dir / "book.log"), expected);
        EXPECT_EQ(b.affixList->GetFinalList().GetSize(), 1);  // sorted, never logged
    }
}

// The widths of SECT and TOFC and the estimate of the TEXT size, worked out
// by hand from the rules: best-N entries count once, the others by their
// place in the sorted list, class codes for words of mixed capitals.
TEST(VolumeForgeTest, WidthsAndTextEstimate) {
    const struct {
        int32_t lastBlock, sections;
        int block, section;
    } counts[] = {
        // The table of contents has one entry more than the sections, and its
        // last entry number must stay below all ones ("none").
        {-1, 0, 4, 1},      {0, 254, 1, 1},     {0, 255, 1, 2},       {255, 256, 1, 2},
        {256, 65534, 2, 2}, {256, 65535, 2, 3}, {65535, 65536, 2, 3}, {0xFFFFFF, 0x1000000, 3, 4},
    };
    for (const auto& c : counts) {
        cVolumeForge b;
        b.keepGoing = true;
        cBookInfo info;
        info.currentBlock = c.lastBlock;
        info.sectionCount = c.sections;
        info.textSizeEstimate = 4;
        cVolumeForge::cTextWidths widths;
        ASSERT_TRUE(b.ChooseWidths(info, widths));
        EXPECT_EQ(widths.block, c.block) << c.lastBlock;
        EXPECT_EQ(widths.section, c.section) << c.sections;
        EXPECT_EQ(widths.textOffset, 2);
        EXPECT_EQ(info.textSizeEstimate, 4u);
    }

    // Words of mixed capitals: "the" always lower (3 x 1), "god" both lower
    // and first-capital (its class-2 count 1, then 2 x 1), "mcdonald" with two
    // masks (a class code with its mask before each, 5 x 2, then 2 x 1):
    // 4 + 3 + 3 + 12 = 22.
    {
        cVolumeForge b;
        b.keepGoing = true;
        Count(*b.words, "the", 0, 0, 3);
        Count(*b.words, "god", 0);
        Count(*b.words, "god", 2);
        Count(*b.words, "mcdonald", 7, int32_t(0xA0000000u));
        Count(*b.words, "mcdonald", 7, int32_t(0x80000000u));
        cBookInfo info;
        info.textSizeEstimate = 4;
        ASSERT_TRUE(b.SortAndLogLists(info));
        cVolumeForge::cTextWidths widths;
        ASSERT_TRUE(b.ChooseWidths(info, widths));
        EXPECT_EQ(info.textSizeEstimate, 22u);
    }

    // Every factor of the place in the list: 600 punctuation strings and
    // 82,000 words, each met once, the first 15 and 63 of them the best.
    cVolumeForge b;
    b.keepGoing = true;
    char name[16];
    for (int i = 0; i < 600; ++i) {
        std::snprintf(name, sizeof name, "p%04d", i);
        Count(*b.punctuation, name);
    }
    for (int i = 0; i < 82000; ++i) {
        std::snprintf(name, sizeof name, "w%06d", i);
        Count(*b.words, name);
    }
    cBookInfo info;
    info.textSizeEstimate = 4;
    ASSERT_TRUE(b.SortAndLogLists(info));
    cVolumeForge::cTextWidths widths;
    ASSERT_TRUE(b.ChooseWidths(info, widths));
    const uint32_t punctuation = 15 + 240 * 2 + 255 * 3 + 90 * 5;
    // Word numbers from 81918 on take four bytes, also those the place in the
    // list puts at three.
    const uint32_t words =
        63 + (16383 - 63) * 2 + (81981 - 16383) * 3 + (82000 - 81981) * 4 + (81981 - 81918);
    EXPECT_EQ(info.textSizeEstimate, 4 + punctuation + words);
    EXPECT_EQ(widths.textOffset, 3);
}

TEST(VolumeForgeTest, AttributeConcordances) {
    cVolumeForge builder;
    EXPECT_EQ(builder.GetAttributeConcordance("none"), nullptr);
    builder.attributeNames.Add(cQString("morph"));
    builder.attributeWordLists.emplace_back(new cWordList(0));
    builder.attributeWordLists[0]->CountWord(cQString16("a"), 0, 0);
    builder.attributeWordLists[0]->CountWord(cQString16("b"), 0, 0);
    builder.attributeWordLists[0]->ChooseCapitalization();
    cConcordance* c = builder.GetAttributeConcordance("MORPH");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetNumRows(), 2);
    EXPECT_EQ(builder.GetAttributeConcordance("morph"), c);  // made once
}

}  // namespace
