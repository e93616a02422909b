// The update feed: an RSS 2.0 document whose items describe builds of the
// application. Each item has a title, a publication date
// ("2024-3-5 14:02:00 +0100"), release notes (description, HTML), and an
// enclosure whose attributes give the download's url, its build number
// (version) and the range of operating-system versions it runs on
// (minimumSystemVersion, maximumSystemVersion); the elements lsMinimumVersion,
// lsMaximumVersion, lsMinimumUpdaterCodeVersion and lsMaximumUpdaterCodeVersion
// narrow the builds and updaters it is meant for. Names are matched without
// their namespace prefix.
//
// A feed is outside input: it is read from at most kMaxFeedBytes, with at
// most kMaxFeedItems items, and never with a document type that declares
// entities; nothing it names is ever loaded. A URL is fetched over http or
// https only, certificates always verified.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vf {

inline constexpr size_t kMaxFeedBytes = 4u << 20;
inline constexpr size_t kMaxFeedItems = 10000;

struct UpdateFeedItem {
    std::optional<std::string> title;
    std::optional<std::string> pubDate;
    std::optional<std::string> description;
    bool hasEnclosure = false;
    std::optional<std::string> url;
    std::optional<std::string> version;
    std::optional<std::string> minimumSystemVersion;
    std::optional<std::string> maximumSystemVersion;
    std::optional<std::string> lsMinimumVersion;
    std::optional<std::string> lsMaximumVersion;
    std::optional<std::string> lsMinimumUpdaterCodeVersion;
    std::optional<std::string> lsMaximumUpdaterCodeVersion;
};

// Reads a feed from its bytes. False with a one-line reason when the bytes are
// no feed (not well-formed XML, no rss and channel elements), declare
// entities, or exceed the limits.
bool ReadUpdateFeed(std::string_view bytes, std::vector<UpdateFeedItem>* items, std::string* error);

// Whether a feed location is a URL: a scheme and "://".
bool IsFeedURL(std::string_view location);

// The bytes of a feed from a file or an http or https URL, at most
// kMaxFeedBytes. False with a one-line reason.
bool LoadUpdateFeedBytes(const std::string& location, std::string* bytes, std::string* error);

// LoadUpdateFeedBytes then ReadUpdateFeed.
bool LoadUpdateFeed(const std::string& location, std::vector<UpdateFeedItem>* items,
                    std::string* error);

// The integer at the start of text as the platform's integerValue reads it:
// leading white space, a sign, digits up to the first other character;
// 0 without digits; held at the limits of 64 bits.
long long IntegerValue(std::string_view text);

}  // namespace vf
