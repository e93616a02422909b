/*
 * Loads an update feed from a file or over HTTP and turns its RSS items into UpdateFeedItem
 * records. LoadUpdateFeed first gets the raw bytes through LoadUpdateFeedBytes, which chooses
 * between disk and libcurl, then passes them to ReadUpdateFeed, which parses them with libxml2.
 * Both stages hold to the same byte limit. The parser callbacks report a refused construct through
 * a ParseGuard hung on the parser context, and failures travel back as false with a message in
 * *error.
 */
#include "app/UpdateFeed.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace vf {
namespace {

// ---- reading ---------------------------------------------------------------------------

struct ParseGuard {
    // Why a callback stopped the parse, kept apart from libxml2's own errors so that the caller
    // can give a precise message.
    bool declaresEntity = false;
    bool externalSubset = false;
};

// Any entity declaration stops the parse: no entity can then grow the
// document or name a file to load.
void RefuseEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*,
                      xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    static_cast<ParseGuard*>(parser->_private)->declaresEntity = true;
    xmlStopParser(parser);
}

void RefuseUnparsedEntityDecl(void* context, const xmlChar* name, const xmlChar*, const xmlChar*,
                              const xmlChar*) {
    // libxml2 reports entities with a notation through a callback of their own; the null arguments
    // are fine because RefuseEntityDecl ignores them.
    RefuseEntityDecl(context, name, 0, nullptr, nullptr, nullptr);
}

// A document type may name itself, never an outside definition: nothing
// outside the feed is read, and no entity can come from there either.
void RefuseExternalSubset(void* context, const xmlChar* name, const xmlChar* externalId,
                          const xmlChar* systemId) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    // A bare document type such as "<!DOCTYPE rss>" has neither identifier and goes on to
    // libxml2's usual handler.
    if (!externalId && !systemId) {
        xmlSAX2InternalSubset(context, name, externalId, systemId);
        return;
    }
    static_cast<ParseGuard*>(parser->_private)->externalSubset = true;
    xmlStopParser(parser);
}

// For a declared namespace libxml2 keeps the prefix apart from node->name, so a prefixed element
// matches by its local name.
bool IsNamed(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string Trimmed(std::string text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    // The tail goes first, while the index in first still fits the string.
    text.erase(text.find_last_not_of(space) + 1);
    text.erase(0, first);
    return text;
}

std::string Content(const xmlNode* node) {
    // Gathers the text of the node and its descendants, CDATA included, in a buffer that the
    // caller must free.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Compares local names and takes the first match in document order. A missing attribute gives
// nullopt, while one present but empty gives an empty string.
std::optional<std::string> Attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

// Child order does not matter. If an element is repeated the last one wins, and a later enclosure
// replaces all four attributes, clearing those it lacks.
UpdateFeedItem ReadItem(const xmlNode* item) {
    UpdateFeedItem out;
    struct Field {
        const char* name;
        std::optional<std::string> UpdateFeedItem::*member;
    };
    static constexpr Field kFields[] = {
        {"title", &UpdateFeedItem::title},
        {"pubDate", &UpdateFeedItem::pubDate},
        {"lsMinimumVersion", &UpdateFeedItem::lsMinimumVersion},
        {"lsMaximumVersion", &UpdateFeedItem::lsMaximumVersion},
        {"lsMinimumUpdaterCodeVersion", &UpdateFeedItem::lsMinimumUpdaterCodeVersion},
        {"lsMaximumUpdaterCodeVersion", &UpdateFeedItem::lsMaximumUpdaterCodeVersion},
    };
    for (const xmlNode* child = item->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (IsNamed(child, "description")) {
            // Release notes are kept with their surrounding white space, unlike the fields in the
            // table.
            out.description = Content(child);
        } else if (IsNamed(child, "enclosure")) {
            out.hasEnclosure = true;
            out.url = Attribute(child, "url");
            out.version = Attribute(child, "version");
            out.minimumSystemVersion = Attribute(child, "minimumSystemVersion");
            out.maximumSystemVersion = Attribute(child, "maximumSystemVersion");
        } else {
            // Elements outside the table match nothing and are passed over.
            for (const Field& f : kFields)
                if (IsNamed(child, f.name)) out.*f.member = Trimmed(Content(child));
        }
    }
    return out;
}

std::string ParserError(xmlParserCtxtPtr parser) {
    const xmlError* e = xmlCtxtGetLastError(parser);
    if (!e || !e->message) return "not well-formed XML";
    std::string message = Trimmed(e->message);
    return "line " + std::to_string(e->line) + ": " + message;
}

// ---- loading ---------------------------------------------------------------------------

bool ReadFeedFile(const std::string& path, std::string* bytes, std::string* error) {
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the regular file check
    // below then rejects it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file";
        ok = false;
    } else if (ok && static_cast<unsigned long long>(st.st_size) > kMaxFeedBytes) {
        *error = path + ": larger than " + std::to_string(kMaxFeedBytes) + " bytes";
        ok = false;
    }
    bytes->clear();
    char buffer[65536];
    while (ok) {
        // The size from fstat is only an early check. The file may grow while it is read, so the
        // limit is tested again for each block; a file of exactly kMaxFeedBytes passes.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = path + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (bytes->size() + static_cast<size_t>(n) > kMaxFeedBytes) {
            *error = path + ": larger than " + std::to_string(kMaxFeedBytes) + " bytes";
            ok = false;
        } else {
            bytes->append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return ok;
}

// The write callback's context; tooLarge lets the caller tell the size limit from other write
// errors.
struct Download {
    std::string* bytes;
    bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* context) {
    auto* download = static_cast<Download*>(context);
    // libcurl hands over the body in pieces of size * count bytes, and taking fewer than that
    // makes it abort the transfer.
    const size_t n = size * count;
    if (download->bytes->size() + n > kMaxFeedBytes) {
        download->tooLarge = true;
        return 0;  // ends the transfer
    }
    download->bytes->append(data, n);
    return n;
}

bool FetchFeedURL(const std::string& url, std::string* bytes, std::string* error) {
    static std::once_flag initialised;
    // libcurl's global set-up should run once per process, before the first handle is made.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) {
        *error = url + ": cannot start a download";
        return false;
    }
    bytes->clear();
    Download download{bytes};
    // Starts empty, so an empty buffer after a failure means libcurl wrote no detail and the
    // generic text for the code is used.
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects get the same limit as the first request, so a server cannot send the fetch on to
    // another protocol.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // The certificate must chain to a trusted root and, with the value 2 below, also match the
    // host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Refuses at once when the server announces too large a body; AppendBody covers a length that
    // was not announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxFeedBytes));
    curl_easy_setopt(curl, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // Keeps libcurl from using signals for its time limits, which would interfere with a process
    // that has threads or handlers of its own.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An HTTP status of 400 or above becomes an error, so that an error page is not parsed as a
    // feed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "VolumeForge/" VF_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK) return true;
    // Two ways to hit the same limit: AppendBody stopped the transfer, or libcurl refused the
    // announced size.
    if (download.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        *error = url + ": larger than " + std::to_string(kMaxFeedBytes) + " bytes";
    } else {
        *error = url + ": " + (message[0] ? std::string(message) : curl_easy_strerror(code));
    }
    // Part of the body may have arrived before the failure.
    bytes->clear();
    return false;
}

}  // namespace

bool ReadUpdateFeed(std::string_view bytes, std::vector<UpdateFeedItem>* items,
                    std::string* error) {
    // Cleared first and filled only at the end, so a false return leaves the list empty.
    items->clear();
    if (bytes.size() > kMaxFeedBytes) {
        *error = "the feed is larger than " + std::to_string(kMaxFeedBytes) + " bytes";
        return false;
    }
    if (bytes.empty()) {
        *error = "the feed is empty";
        return false;
    }
    xmlParserCtxtPtr parser =
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!parser) {
        *error = "the feed cannot be read";
        return false;
    }
    ParseGuard guard;
    // The callbacks find the guard here, so it and the handlers must be in place before the parse
    // starts.
    parser->_private = &guard;
    parser->sax->entityDecl = RefuseEntityDecl;
    parser->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
    parser->sax->internalSubset = RefuseExternalSubset;
    // No network, no external subset, no entity substitution, no messages
    // of the library's own on stderr.
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlParseDocument(parser);
    xmlDocPtr doc = parser->myDoc;
    bool ok = true;
    // The guard is asked first: a parse stopped by a callback would otherwise be reported as
    // malformed or cut short.
    if (guard.declaresEntity) {
        *error = "the feed declares entities";
        ok = false;
    } else if (guard.externalSubset) {
        *error = "the feed names an outside document type";
        ok = false;
    } else if (!parser->wellFormed || !doc) {
        *error = "the feed is not well-formed XML: " + ParserError(parser);
        ok = false;
    }
    // After an error root stays null, and the loops below then find nothing to do.
    const xmlNode* root = ok ? xmlDocGetRootElement(doc) : nullptr;
    if (ok && (!root || !IsNamed(root, "rss"))) {
        *error = "the feed is no RSS document";
        ok = false;
    }
    // These point into doc and are valid only until it is freed.
    std::vector<const xmlNode*> found;
    for (const xmlNode* channel = ok ? root->children : nullptr; channel; channel = channel->next) {
        if (!IsNamed(channel, "channel")) continue;
        for (const xmlNode* item = channel->children; item && ok; item = item->next) {
            if (!IsNamed(item, "item")) continue;
            // Exactly kMaxFeedItems are accepted; one more rejects the whole feed rather than
            // cutting it short.
            if (found.size() == kMaxFeedItems) {
                *error = "the feed has more than " + std::to_string(kMaxFeedItems) + " items";
                ok = false;
            } else {
                found.push_back(item);
            }
        }
    }
    if (ok) {
        items->reserve(found.size());
        // ReadItem copies the text into strings, so the records outlive the document.
        for (const xmlNode* item : found) items->push_back(ReadItem(item));
    }
    // Freeing the parser context does not free the document it built.
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(parser);
    return ok;
}

bool IsFeedURL(std::string_view location) {
    const size_t colon = location.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = location[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

bool LoadUpdateFeedBytes(const std::string& location, std::string* bytes, std::string* error) {
    if (!IsFeedURL(location)) return ReadFeedFile(location, bytes, error);
    std::string scheme = location.substr(0, location.find(':'));
    // Schemes ignore case, so "HTTPS" is lowered before the comparison; the shift of 32 turns "H"
    // (72) into "h" (104).
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (scheme != "http" && scheme != "https") {
        *error = location + ": only http and https feeds are fetched";
        return false;
    }
    return FetchFeedURL(location, bytes, error);
}

bool LoadUpdateFeed(const std::string& location, std::vector<UpdateFeedItem>* items,
                    std::string* error) {
    std::string bytes;
    items->clear();
    if (!LoadUpdateFeedBytes(location, &bytes, error)) return false;
    // Only parse errors get the location put in front below, since the loaders name it in their
    // own messages.
    if (ReadUpdateFeed(bytes, items, error)) return true;
    *error = location + ": " + *error;
    return false;
}

// Reads leading white space, one optional sign and then digits up to the first other character: "
// -42b7" gives -42, "1.2" gives 1, and text without a leading number gives 0.
long long IntegerValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (negative) {
            // Negative numbers are built downwards because LLONG_MIN has no positive counterpart.
            // The test comes before the multiplication, so nothing overflows.
            value = value < (LLONG_MIN + digit) / 10 ? LLONG_MIN : value * 10 - digit;
        } else {
            // Too large a number sticks at the limit: from 922337203685477580 a digit 7 reaches
            // LLONG_MAX exactly, while an 8 or any further digit leaves LLONG_MAX.
            value = value > (LLONG_MAX - digit) / 10 ? LLONG_MAX : value * 10 + digit;
        }
    }
    return value;
}

}  // namespace vf
