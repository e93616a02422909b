/*
 * Checks the update feed reader at two levels: bytes handed straight to ReadUpdateFeed, and
 * locations, either paths or URLs, handed to LoadUpdateFeed. Accepted input is checked by its
 * items, and one feed is also compared as text with what a Python reader prints for the same file.
 * Refused input is checked by its error text and in many cases by an item list that must be empty.
 * Small feeds are built in memory by Rss, while the network cases talk to a child process that
 * lives as long as its FeedServer object. The parts that need python3 are skipped where it is
 * missing.
 */
#include "app/UpdateFeed.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/Python.h"
#include "tests/support/ScratchDir.h"

namespace {

using vf::UpdateFeedItem;

const std::string kData = std::string(VF_TEST_DATA_DIR) + "/updates/";

// JSON text as Python's json.dumps writes it with ensure_ascii=False.
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    // Goes byte by byte, so the bytes of a UTF-8 character pass through unchanged. XML 1.0 admits
    // no control characters below space but newline, tab and carriage return, so these escapes are
    // enough for feed text.
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An item's fields the way the Python reader prints them: sorted keys.
std::string ItemLine(const UpdateFeedItem& item) {
    // A vector keeps the order of the add calls, and nothing sorts it later: a new field has to be
    // added at its place in the alphabet or the comparison with Python fails.
    std::vector<std::pair<std::string, std::string>> fields;
    auto add = [&](const char* key, const std::optional<std::string>& value) {
        // An absent field leaves out its key, while an empty one is written as "". The comparison
        // therefore tells a missing title from an empty one.
        if (value) fields.emplace_back(key, JsonText(*value));
    };
    add("description", item.description);
    // A bare JSON true, which must not go through JsonText and gain quotes. The key is left out
    // when there is no enclosure.
    if (item.hasEnclosure) fields.emplace_back("hasEnclosure", "true");
    add("lsMaximumUpdaterCodeVersion", item.lsMaximumUpdaterCodeVersion);
    add("lsMaximumVersion", item.lsMaximumVersion);
    add("lsMinimumUpdaterCodeVersion", item.lsMinimumUpdaterCodeVersion);
    add("lsMinimumVersion", item.lsMinimumVersion);
    add("maximumSystemVersion", item.maximumSystemVersion);
    add("minimumSystemVersion", item.minimumSystemVersion);
    add("pubDate", item.pubDate);
    add("title", item.title);
    add("url", item.url);
    add("version", item.version);
    // Gives lines like {"title": "t", "version": "1"}, with the separators json.dumps uses by
    // default. An item without fields becomes {}.
    std::string line = "{";
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? ", " : "") + JsonText(fields[i].first) + ": " + fields[i].second;
    return line + "}\n";
}

// The prolog goes between the XML declaration and the root element, the only place where a DOCTYPE
// may stand. Items are put in unescaped, so a test can pass broken markup on purpose.
std::string Rss(const std::string& items, const std::string& prolog = "") {
    return "<?xml version=\"1.0\"?>\n" + prolog + "<rss version=\"2.0\"><channel>" + items +
           "</channel></rss>\n";
}

struct Read {
    bool ok;
    std::vector<UpdateFeedItem> items;
    std::string error;
};

// Items and error start out empty on each call, so what a test finds in them was put there by this
// one read.
Read ReadFeed(const std::string& bytes) {
    Read r;
    r.ok = vf::ReadUpdateFeed(bytes, &r.items, &r.error);
    return r;
}

TEST(UpdateFeed, ReadsWhatPythonReads) {
    const std::string path = kData + "feed.xml";
    std::vector<UpdateFeedItem> items;
    std::string error;
    ASSERT_TRUE(vf::LoadUpdateFeed(path, &items, &error)) << error;
    // Has to stop the test on failure, because the lines below index up to items[3].
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].title, "VolumeForge 0.1.2");
    EXPECT_EQ(items[0].lsMinimumVersion, "100");  // trimmed
    // The title comes out decoded: a plain ampersand, and each é as its two UTF-8 bytes C3 A9.
    EXPECT_EQ(items[1].title, "Tom & Jerry's build \xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(items[2].hasEnclosure);
    EXPECT_FALSE(items[3].title.has_value());
    // Stands after the fixed expectations, so that those are checked even without Python.
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    vftest::PythonResult r = vftest::RunPython("tests/app/help_oracles.py", {"feed", path});
    ASSERT_TRUE(r.ok) << r.output;
    std::string ours;
    for (const UpdateFeedItem& item : items) ours += ItemLine(item);
    // Compares all lines at once, so a lost, added or reordered item fails as well as a wrong
    // field.
    EXPECT_EQ(ours, r.output);
}

TEST(UpdateFeed, RefusesWhatIsNoFeed) {
    struct Case {
        std::string bytes;
        const char* error;  // the start of the reason
    };
    // Each case reaches a different refusal: no bytes, a mismatched tag, a well-formed root that
    // is not rss, a reference to an undeclared entity, and a declared entity that is refused
    // although nothing uses it.
    const Case cases[] = {
        {"", "the feed is empty"},
        {"<rss><channel><item></channel></rss>", "the feed is not well-formed XML: line 1"},
        {"<feed><entry/></feed>", "the feed is no RSS document"},
        {Rss("<item><title>&undeclared;</title></item>"), "the feed is not well-formed XML"},
        {Rss("<item/>", "<!DOCTYPE rss [<!ENTITY x \"y\">]>\n"), "the feed declares entities"},
    };
    for (const Case& c : cases) {
        Read r = ReadFeed(c.bytes);
        EXPECT_FALSE(r.ok) << c.bytes;
        // Searching backwards from position 0 can match only at position 0, so this means "starts
        // with" and leaves the parser's further details open.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        EXPECT_TRUE(r.items.empty());
    }
    // A document type without declarations is no harm.
    Read plain = ReadFeed(Rss("<item><title>t</title></item>", "<!DOCTYPE rss>\n"));
    ASSERT_TRUE(plain.ok) << plain.error;
    EXPECT_EQ(plain.items.size(), 1u);
}

TEST(UpdateFeed, HostileFeedsAreBoundedAndReadNothing) {
    vftest::ScratchDir dir;
    // A real file with known text, so that a reader which did resolve the entity would have
    // something to deliver as a title.
    const std::string secret = dir / "secret.txt";
    ASSERT_TRUE(vftest::WriteText(secret, "MARKER-OF-A-LOCAL-FILE"));
    // Each entity holds the one before it twice, so a29 stands for 2^29 copies of a five-letter
    // word, about 2.5 GiB, from a document far below the size limit. Only refusing the
    // declarations themselves stops it before any expansion.
    std::string bomb = "<!DOCTYPE rss [<!ENTITY a0 \"laugh\">";
    for (int i = 1; i < 30; ++i)
        bomb += "<!ENTITY a" + std::to_string(i) + " \"&a" + std::to_string(i - 1) + ";&a" +
                std::to_string(i - 1) + ";\">";
    bomb += "]>\n";
    // 20,000 items of seven bytes are about 140,000 bytes, well under the size limit, so the count
    // limit has to be the one that answers.
    std::string manyItems;
    for (int i = 0; i < 20000; ++i) manyItems += "<item/>";
    std::string tenThousand;
    for (int i = 0; i < 10000; ++i) tenThousand += "<item/>";
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"an entity bomb", Rss("<item><title>&a29;</title></item>", bomb),
         "the feed declares entities"},
        {"an external entity naming a local file",
         Rss("<item><title>&x;</title></item>",
             "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n"),
         "the feed declares entities"},
        {"a parameter entity naming a local file",
         Rss("<item/>", "<!DOCTYPE rss [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]>\n"),
         "the feed declares entities"},
        {"an external document type",
         Rss("<item><title>&x;</title></item>",
             "<!DOCTYPE rss SYSTEM \"file://" + secret + "\">\n"),
         "the feed names an outside document type"},
        {"a public document type",
         Rss("<item/>",
             "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
             "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n"),
         "the feed names an outside document type"},
        {"5 MiB", Rss("<item><title>" + std::string(5u << 20, 'x') + "</title></item>"),
         "the feed is larger than 4194304 bytes"},
        {"20,000 items", Rss(manyItems), "the feed has more than 10000 items"},
    };
    for (const Case& c : cases) {
        Read r = ReadFeed(c.bytes);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.what << ": " << r.error;
        EXPECT_TRUE(r.items.empty()) << c.what;
    }
    // Exactly at the limit: 10,000 items are still accepted, so the bound is inclusive.
    Read r = ReadFeed(Rss(tenThousand));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.items.size(), 10000u);
}

TEST(UpdateFeed, LoadsFilesOnlyWhenTheyAreFeeds) {
    vftest::ScratchDir dir;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A loader
    // that opened it plainly would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The spaces alone fill the limit, so the tags around them push the file just over it.
    ASSERT_TRUE(vftest::WriteText(dir / "big.xml", Rss(std::string(vf::kMaxFeedBytes, ' '))));
    struct Case {
        std::string location;
        std::string error;
    };
    // The whole message is compared, and each begins with the location as given. The last two are
    // refused for their scheme: a file URL is not turned into a path.
    const Case cases[] = {
        {dir / "missing.xml", dir / "missing.xml: No such file or directory"},
        {dir.path(), dir.path() + ": not a regular file"},
        {dir / "fifo", dir / "fifo: not a regular file"},  // never blocks
        {dir / "big.xml", dir / "big.xml: larger than 4194304 bytes"},
        {"ftp://example.org/feed.xml",
         "ftp://example.org/feed.xml: only http and https feeds are fetched"},
        {"file:///etc/passwd", "file:///etc/passwd: only http and https feeds are fetched"},
    };
    for (const Case& c : cases) {
        std::vector<UpdateFeedItem> items;
        std::string error;
        EXPECT_FALSE(vf::LoadUpdateFeed(c.location, &items, &error)) << c.location;
        EXPECT_EQ(error, c.error);
    }
    // Kept out of the table because the parser's own details follow the fixed start of the
    // message.
    ASSERT_TRUE(vftest::WriteText(dir / "broken.xml", "<rss>"));
    std::vector<UpdateFeedItem> items;
    std::string error;
    EXPECT_FALSE(vf::LoadUpdateFeed(dir / "broken.xml", &items, &error));
    EXPECT_EQ(error.rfind(dir / "broken.xml: the feed is not well-formed XML", 0), 0u) << error;
}

TEST(UpdateFeed, TellsUrlsFromPaths) {
    struct Case {
        const char* location;
        bool url;
    };
    const Case cases[] = {
        {"https://example.org/f.xml", true},
        {"HTTP://example.org", true},
        {"svn+ssh://host/x", true},
        {"feed.xml", false},
        {"/srv/feeds/feed.xml", false},
        {"./a://b", false},
        {"://x", false},
        {"1http://x", false},
        {"file:feed.xml", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vf::IsFeedURL(c.location), c.url) << c.location;
}

// A loopback server started by the test (tests/app/feed_server.py), ended by
// its process id when the test ends.
class FeedServer {
public:
    // Starts the server and blocks until it has written its port as the first line of its output.
    // After a failure port_ stays 0, which Started reports.
    explicit FeedServer(bool https) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const std::string script = std::string(VF_SOURCE_DIR) + "/tests/app/feed_server.py";
            const std::string feed = kData + "feed.xml";
            const std::string cert = kData + "selfsigned.crt";
            const std::string key = kData + "selfsigned.key";
            if (https)
                execlp("python3", "python3", script.c_str(), feed.c_str(), cert.c_str(),
                       key.c_str(), static_cast<char*>(nullptr));
            else
                execlp("python3", "python3", script.c_str(), feed.c_str(),
                       static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit keeps the forked copy from running the test
            // program's exit handlers and flushing its inherited buffers.
            _exit(127);
        }
        // The parent must drop its copy of the write end, or the read below would never see the
        // end of the output if the child died early.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // When python3 could not run, the line is empty and atoi gives 0.
        port_ = std::atoi(line.c_str());
    }
    ~FeedServer() {
        if (stdin_ >= 0) close(stdin_);
        // The check matters: kill with -1 would signal every process this user may signal. Waiting
        // afterwards reaps the child, so no zombie stays behind.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    bool Started() const { return port_ > 0; }
    std::string Url(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    // These values mean that nothing was started, so the destructor has nothing to do after an
    // early return from the constructor.
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

TEST(UpdateFeed, FetchesOverHttpWithinItsLimits) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    FeedServer server(false);
    ASSERT_TRUE(server.Started());
    std::vector<UpdateFeedItem> items;
    std::string error;
    ASSERT_TRUE(vf::LoadUpdateFeed(server.Url("http", "/feed.xml"), &items, &error)) << error;
    EXPECT_EQ(items.size(), 4u);
    // The same vector is used again and must hold four items, not eight: a load replaces what was
    // there. Together with /hop/6 below this marks the redirect limit.
    ASSERT_TRUE(vf::LoadUpdateFeed(server.Url("http", "/hop/5"), &items, &error)) << error;
    EXPECT_EQ(items.size(), 4u);
    struct Case {
        const char* path;
        const char* error;  // a part of the reason
    };
    const Case cases[] = {
        {"/missing", "404"},
        {"/big", "larger than 4194304 bytes"},
        {"/big-chunked", "larger than 4194304 bytes"},
        {"/to-file", "file"},
        {"/hop/6", "redirect"},
    };
    for (const Case& c : cases) {
        const std::string url = server.Url("http", c.path);
        EXPECT_FALSE(vf::LoadUpdateFeed(url, &items, &error)) << c.path;
        EXPECT_EQ(error.rfind(url + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
        // Before the first case the vector still holds four items from the successful load, so a
        // failed load has to clear it.
        EXPECT_TRUE(items.empty());
    }
}

TEST(UpdateFeed, RefusesACertificateNoAuthoritySigned) {
    if (!vftest::HavePython()) GTEST_SKIP() << "python3 is not installed";
    FeedServer server(true);
    ASSERT_TRUE(server.Started());
    std::vector<UpdateFeedItem> items;
    std::string error;
    const std::string url = server.Url("https", "/feed.xml");
    EXPECT_FALSE(vf::LoadUpdateFeed(url, &items, &error));
    // Ties the refusal to the certificate, since a server that could not be reached would also
    // make the load fail.
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_TRUE(items.empty());
}

}  // namespace
