/*
 * Chooses which entry of an update feed to offer to the running program. Each entry passes a chain
 * of checks on updater code, system version, publication date and program version, and the highest
 * build number left wins. The winner is returned as a copy whose description joins the notes of
 * the newer entries that passed. The date and version helpers turn feed text into comparable
 * numbers, and the outcome for each entry is logged when the context has a log. The running
 * version, system version and time come from the context, so the choice itself reads no clock or
 * system state.
 */
#include "app/CorvanthUpdaterDelegate.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/HtmlTagHelpers.h"

namespace vf {
namespace {

std::string TitleOf(const UpdateFeedItem* item) {
    return item && item->title ? *item->title : "(null)";
}

// The time as the platform writes a date in a log: UTC with its offset.
std::string DateText(std::time_t time) {
    struct tm parts;
    char text[40] = "";
    // If the time cannot be converted, the text stays empty.
    if (gmtime_r(&time, &parts))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Reads 1 to maxDigits digits at text[*i]; false when none are there.
bool ReadNumber(std::string_view text, size_t* i, size_t maxDigits, int* value) {
    size_t n = 0;
    *value = 0;
    // Advances *i past the digits it takes and stops at maxDigits, so two calls in a row can split
    // "0530" into 5 and 30.
    while (*i < text.size() && n < maxDigits && text[*i] >= '0' && text[*i] <= '9') {
        *value = *value * 10 + (text[*i] - '0');
        ++*i;
        ++n;
    }
    return n > 0;
}

// Moves *i forward only on a match.
bool Expect(std::string_view text, size_t* i, char c) {
    if (*i >= text.size() || text[*i] != c) return false;
    ++*i;
    return true;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be within 1 to 12, since it indexes the table.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(int y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it out of the month arithmetic.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The adjustment for negative years makes the division
    // round down, since C++ rounds toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 counts as year 1969, so era is 4, yoe 369, doy 306 and doe 135080. Then 584388 +
    // 135080 - 719468 is 0, as the epoch needs.
    return era * 146097 + doe - 719468;
}

}  // namespace

// Weights up to three dotted parts into one number: "1.2.3" gives 10203 and "2.1" gives 20100.
// Parts after the third are ignored. The order of versions is kept only while the second and third
// parts stay below 100.
long long BuildNumberOfVersion(const std::string& version) {
    long long parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int k = 0; k < 3 && start <= version.size(); ++k) {
        const size_t dot = version.find('.', start);
        // Without a further dot the length is huge, and substr cuts it to the rest of the text.
        parts[k] = IntegerValue(std::string_view(version).substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

// Accepts the form "2024-01-01 02:00:00 +0200" and nothing before or after it. The year and the
// zone need exactly four digits, while the other fields may have one or two.
std::optional<std::time_t> ParsePublicationDate(const std::string& text) {
    size_t i = 0;
    int year, month, day, hour, minute, second, zoneHours, zoneMinutes;
    const size_t yearStart = i;
    if (!ReadNumber(text, &i, 4, &year) || i - yearStart != 4 || year < 1) return std::nullopt;
    if (!Expect(text, &i, '-') || !ReadNumber(text, &i, 2, &month) || month < 1 || month > 12)
        return std::nullopt;
    // The day is checked after the month, because DaysInMonth relies on a valid month. February 29
    // passes only in leap years.
    if (!Expect(text, &i, '-') || !ReadNumber(text, &i, 2, &day) || day < 1 ||
        day > DaysInMonth(year, month))
        return std::nullopt;
    if (!Expect(text, &i, ' ') || !ReadNumber(text, &i, 2, &hour) || hour > 23) return std::nullopt;
    if (!Expect(text, &i, ':') || !ReadNumber(text, &i, 2, &minute) || minute > 59)
        return std::nullopt;
    if (!Expect(text, &i, ':') || !ReadNumber(text, &i, 2, &second) || second > 59)
        return std::nullopt;
    if (!Expect(text, &i, ' ') || i >= text.size() || (text[i] != '+' && text[i] != '-'))
        return std::nullopt;
    const int sign = text[i++] == '-' ? -1 : 1;
    const size_t zoneStart = i;
    // The length check refuses a short zone such as "+530", which would otherwise read as 53 and
    // 0.
    if (!ReadNumber(text, &i, 2, &zoneHours) || !ReadNumber(text, &i, 2, &zoneMinutes) ||
        i - zoneStart != 4 || zoneHours > 23 || zoneMinutes > 59 || i != text.size())
        return std::nullopt;
    // The zone's offset is subtracted to reach UTC: 02:00 at +0200 on 2024-01-01 is midnight UTC,
    // or 1704067200. A negative zone adds time instead.
    const long long seconds = DaysFromCivil(year, month, day) * 86400LL + hour * 3600LL +
                              minute * 60LL + second -
                              sign * (zoneHours * 3600LL + zoneMinutes * 60LL);
    return static_cast<std::time_t>(seconds);
}

CorvanthUpdaterDelegate& CorvanthUpdaterDelegate::sharedCorvanthUpdaterDelegate() {
    static CorvanthUpdaterDelegate shared;
    return shared;
}

// The answer may be the entry of the running version itself, when nothing newer passes. A caller
// must therefore compare versions before treating it as an update. It is empty when no entry
// qualifies at all.
std::optional<UpdateFeedItem> CorvanthUpdaterDelegate::bestValidUpdateInAppcast(
    const std::vector<UpdateFeedItem>& feed, const UpdateQueryContext& context) const {
    auto log = [&](const char* format, auto... values) {
        if (!context.log) return;
        // The first call only measures, and the second writes into a string of that size. Its
        // closing zero falls on the string's own terminator.
        const int n = std::snprintf(nullptr, 0, format, values...);
        std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        std::snprintf(line.data(), line.size() + 1, format, values...);
        context.log(line);
    };
    struct Kept {
        long long buildNumber;
        // Points into the caller's feed, which stays in place for the whole call.
        const std::string* description;
    };
    const long long current = context.runningVersion;
    const UpdateFeedItem* best = nullptr;
    long long bestVersion = 0;
    std::vector<Kept> kept;
    kept.reserve(3);
    for (const UpdateFeedItem& item : feed) {
        const std::string title = TitleOf(&item);
        const char* t = title.c_str();
        const long long v = item.version ? IntegerValue(*item.version) : 0;
        // This comes before the checks, so the running version's entry is a fallback even if one
        // of them rejects it. It still goes through them and ends at the latest at the build
        // number test, so its notes are not kept.
        if (!best && v == current) {
            log("%s matches the current version, so we'll at least choose that one.", t);
            best = &item;
            bestVersion = current;
        }
        if (item.lsMinimumUpdaterCodeVersion) {
            const long long minimum = IntegerValue(*item.lsMinimumUpdaterCodeVersion);
            if (minimum > kUpdaterCodeVersion) {
                log("%s ignored because updater code version %d is less than minimum of %lld", t,
                    static_cast<int>(kUpdaterCodeVersion), minimum);
                continue;
            }
        }
        if (item.lsMaximumUpdaterCodeVersion) {
            const long long maximum = IntegerValue(*item.lsMaximumUpdaterCodeVersion);
            if (maximum < kUpdaterCodeVersion) {
                log("%s ignored because updater code version %d is greater than maximum of %lld", t,
                    static_cast<int>(kUpdaterCodeVersion), maximum);
                continue;
            }
        }
        // Used for the log lines only; the comparisons take the optional itself, where a missing
        // version ranks lowest.
        const std::string os = context.systemVersion ? *context.systemVersion : "(null)";
        if (item.maximumSystemVersion &&
            compareSystemVersion(context.systemVersion, item.maximumSystemVersion) == 1) {
            log("%s ignored because OS version %s is greater than maximum of %s", t, os.c_str(),
                item.maximumSystemVersion->c_str());
            continue;
        }
        if (item.minimumSystemVersion &&
            compareSystemVersion(context.systemVersion, item.minimumSystemVersion) == -1) {
            log("%s ignored because OS version %s is less than minimum of %s", t, os.c_str(),
                item.minimumSystemVersion->c_str());
            continue;
        }
        if (item.pubDate) {
            const std::optional<std::time_t> date = ParsePublicationDate(*item.pubDate);
            // Only a date that can be read and lies in the future rules the entry out.
            if (date && *date > context.now) {
                log("%s ignored because publication date %s hasn't happened yet", t,
                    DateText(*date).c_str());
                continue;
            }
        }
        if (item.lsMinimumVersion) {
            const long long minimum = IntegerValue(*item.lsMinimumVersion);
            if (minimum > current) {
                log("%s ignored because this update requires program version %lld or greater", t,
                    minimum);
                continue;
            }
        }
        if (item.lsMaximumVersion) {
            const long long maximum = IntegerValue(*item.lsMaximumVersion);
            if (maximum < current) {
                log("%s ignored because this update requires probram version less than %lld", t,
                    maximum);
                continue;
            }
        }
        if (v <= current) {
            log("%s ignored because its build number (%lld) is less than or equal to mine %lld", t,
                v, current);
            continue;
        }
        // Notes are kept for each newer entry that passes, not just the best, so a user several
        // builds behind sees what came between. With 100 running and 102, 101, 103 in the feed,
        // 103 wins and the notes run 103, 102, 101.
        if (item.description) kept.push_back({v, &*item.description});
        // The comparison is strict, so of two entries with the same build number the earlier one
        // stays the best.
        if (v > bestVersion) {
            log("%s is the best we've seen so far", t);
            best = &item;
            bestVersion = v;
        } else {
            log("%s could work but we've already seen a better version", t);
        }
    }
    std::optional<UpdateFeedItem> result;
    if (best) {
        // Highest build number first; equal ones in feed order, as if each
        // had been put in front of the first lower one as it came.
        std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            return a.buildNumber > b.buildNumber;
        });
        // Copied before its description is replaced, which leaves the feed untouched. With no
        // notes kept the description becomes an empty text, even for the running version's entry.
        result = *best;
        std::string notes;
        for (const Kept& k : kept) notes += *k.description;
        result->description = std::move(notes);
    }
    log("%s is the best one we saw", TitleOf(result ? &*result : nullptr).c_str());
    return result;
}

// Reduces the system's release text to three numbers: "5.15.0-91-generic" gives "5.15.0", and
// "6.1-rc2" gives "6.1.0". Parts not reached stay 0, and so do all three when uname fails.
std::string CorvanthUpdaterDelegate::systemVersionString() {
    struct utsname name;
    long parts[3] = {0, 0, 0};
    if (uname(&name) == 0) {
        const std::string_view release = name.release;
        size_t i = 0;
        for (int k = 0; k < 3; ++k) {
            long value = 0;
            // The bound on value in the loop below keeps a part to nine digits, so it fits even a
            // 32-bit long.
            const size_t start = i;
            while (i < release.size() && release[i] >= '0' && release[i] <= '9' &&
                   value < 100000000)
                value = value * 10 + (release[i++] - '0');
            if (i == start) break;
            parts[k] = value;
            if (i >= release.size() || release[i] != '.') break;
            ++i;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld", parts[0], parts[1], parts[2]);
    return text;
}

// Answers exactly -1, 0 or 1, which the feed checks test for by value. A missing version ranks
// below a present one, and one without a leading run of digits and dots ranks below one that has
// it.
int CorvanthUpdaterDelegate::compareSystemVersion(const std::optional<std::string>& a,
                                                  const std::optional<std::string>& b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    auto leadingRun = [](const std::string& text) {
        const TextRange run = rangeOfCharacterSpanFromSet(text, "0123456789.", kAnchoredSearch);
        return run.found() ? std::string_view(text).substr(run.location, run.length)
                           : std::string_view();
    };
    const std::string_view runA = leadingRun(*a);
    const std::string_view runB = leadingRun(*b);
    if (runA.empty()) return runB.empty() ? 0 : -1;
    if (runB.empty()) return 1;
    auto split = [](std::string_view run) {
        std::vector<std::string_view> parts;
        for (size_t start = 0;;) {
            const size_t dot = run.find('.', start);
            // A trailing or doubled dot yields an empty part, which is kept.
            parts.push_back(run.substr(start, dot - start));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        return parts;
    };
    std::vector<std::string_view> partsA = split(runA);
    std::vector<std::string_view> partsB = split(runB);
    while (partsA.size() < partsB.size()) partsA.push_back("0");
    while (partsB.size() < partsA.size()) partsB.push_back("0");
    // Padding the shorter list with "0" made "10" equal to "10.0". Parts compare as numbers, so
    // "10.9" is below "10.10".
    for (size_t i = 0; i < partsA.size(); ++i) {
        // An empty part ranks below any number, so "10." comes before "10.0".
        if (partsA[i].empty() != partsB[i].empty()) return partsA[i].empty() ? -1 : 1;
        if (partsA[i].empty()) continue;
        const long long x = IntegerValue(partsA[i]);
        const long long y = IntegerValue(partsB[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace vf
