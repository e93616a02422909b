/*
 * Keeps a book's identity record as a fixed header plus strings appended behind it. Setters change
 * the in-memory header m_record, and WriteHeader turns that into stored byte order and passes it
 * to the container. On the way in, ReadHeader saves the raw bytes in m_stored and then adapts
 * m_record to the format version, so getters see one layout while the integrity check still sees
 * what the file held. Counted strings add to m_stringSum as they are appended. WriteKeyString must
 * therefore come last: it seals header and sum into the key and shuts the Writable setters.
 */
#include "bookformat/BkGenInfoStg.h"

#include <cstdio>
#include <cstring>

#include "bookformat/BkBytes.h"
#include "classlib/Entities.h"

namespace {

// The sync type sits between these flags, in bits 2 and 3. The inline getters in the header spell
// out the same masks and shift as literals, so both places must change together.
constexpr uint8_t kFlagBible = 0x01, kFlagHideVerses = 0x02, kFlagIntraBook = 0x10;
constexpr int kSyncShift = 2;
constexpr uint8_t kSyncMask = 0x03 << kSyncShift;

// The strings whose bytes the KeyString counts.
constexpr int kCountedStrings[] = {
    cBkGenInfoStg::kName,          cBkGenInfoStg::kAbbreviation, cBkGenInfoStg::kCopyright,
    cBkGenInfoStg::kAuthor,        cBkGenInfoStg::kPublisher,    cBkGenInfoStg::kPublisherCity,
    cBkGenInfoStg::kPublisherDate, cBkGenInfoStg::kNamedRanges,
};

// The KeyString scheme. The check value is the CRC-32 (the common reflected
// polynomial 0xEDB88320, as zlib computes it) of the 100 header bytes as
// stored, without the KeyString's own offset at 56-59, followed by the four
// little-endian bytes of the byte sum of the eight counted strings: one pass,
// and any change of a counted byte changes it. Its eight upper-case
// hexadecimal digits, most significant first, are each replaced through one
// of the sixteen rows below, chosen by the exclusive or of the value's eight
// nibbles; the row's character follows as the ninth. The rows draw from 32
// characters without look-alikes, so a stored string of any other form
// (another length, other characters, a digit outside its row) never matches.
constexpr const char* kKeyRows[16] = {
    "CZFR2WBPAQSTX579", "UQWSGJV2L7984FK6", "B972X3ZFRPAMV48W", "DF7BCEGNS8PYR46U",
    "8JRACE6PZ2WYQ94G", "MHXUAF9L2E6N8PV7", "6X3AJF8HRNEQ9SCV", "PJLWGSQ8ZCMEVAHB",
    "HNVRGLWQE56S2XBJ", "R98QZE3MAXU7WBCJ", "42R8AHKDJ39QENBC", "63WK8NQADC7EFB2S",
    "LCYZQME2AHGKSBXR", "SC6E9AKUQ4T2RZBX", "LEYAT46UD3PFNKS7", "WDL6VTAUE3KZGQH7",
};
// Indexed by the same row number as kKeyRows. The sixteen characters are all different, so the
// ninth character of a key identifies its row.
constexpr char kRowChars[] = "2YQ6PG4L83N7B5AR";

struct cCrcTable {
    uint32_t entries[256];
    constexpr cCrcTable() : entries() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight shift steps, one for each bit of the index. For i = 128 the first seven only
            // shift it down to 1, and the eighth leaves 0xEDB88320 as the entry.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr cCrcTable kCrc;

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t n) {
    // Inverting on entry undoes the inversion on exit of an earlier call, so passing a result back
    // in continues the same CRC. KeyValue relies on this to treat three separate pieces as one run
    // of bytes. A fresh start passes 0.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = kCrc.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t ByteSum(const char* text) {
    uint32_t sum = 0;
    // Bytes are read unsigned, so UTF-8 bytes above 127 add 128 to 255 whether or not plain char
    // is signed. "AB" gives 65 + 66 = 131, and an empty string gives 0.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) sum += *p;
    return sum;
}

// Goes through UTF-16 because the entity decoder is given a wide string; the result replaces the
// UTF-8 text.
void DecodeInPlace(cQString& text) {
    cQString16 wide;
    wide.SetFromUTF8(text.GetData());
    DecodeEntities(wide, true);
    text.SetFromUTF16(wide.GetData());
}

}  // namespace

cBkGenInfoStg::cBkGenInfoStg() {
    InitSubstorage(kBkTag("INFO"), m_record, kHeaderSize);
    // Width 1 is the one value SetCharWidth accepts and ReadHeader lets through for the newer
    // layout, so a new header starts out valid.
    m_record[kCharWidth] = 1;
    // With m_stored zeroed, StoredField yields 0, meaning no string, until a header has been read.
    memset(m_stored, 0, sizeof m_stored);
}

cBkGenInfoStg::~cBkGenInfoStg() {
    // A destructor has no way to report the result. A caller that needs to know whether the key
    // was written calls WriteKeyString first, and this call then finds m_keyWritten set and does
    // nothing.
    if (IsAttachedForWriting()) WriteKeyString();
}

bool cBkGenInfoStg::UsesNewerLayout(int fileMajor, int fileMinor) {
    // Minor 20 falls in a gap: 1.12 and 1.20 use the older order, while 1.13, 1.19 and 1.21 use
    // the newer one.
    return fileMajor > 1 || fileMinor > 20 || (fileMinor >= 13 && fileMinor <= 19);
}

bool cBkGenInfoStg::CarriesKeyString(int fileMajor, int fileMinor) {
    // The same minor ranges as UsesNewerLayout, but for major version 1 alone: 2.0 has the newer
    // layout, yet Open does not check its key.
    return fileMajor == 1 && (fileMinor > 20 || (fileMinor >= 13 && fileMinor <= 19));
}

void cBkGenInfoStg::MakeKeyString(uint32_t value, char out[kKeyStringLength + 1]) {
    int row = 0;
    // Folds the eight nibbles into a row number from 0 to 15. For value 1 the row is 1, so the
    // seven zero digits become U, the final 1 becomes Q, and the row character Y follows:
    // UUUUUUUQY.
    for (int shift = 0; shift < 32; shift += 4) row ^= (value >> shift) & 0xF;
    for (int i = 0; i < 8; ++i) out[i] = kKeyRows[row][(value >> (28 - 4 * i)) & 0xF];
    out[8] = kRowChars[row];
    out[9] = 0;
}

uint32_t cBkGenInfoStg::KeyValue(const uint8_t stored[kHeaderSize], uint32_t stringSum) {
    uint8_t sum[4];
    uint8_t* at = sum;
    // The sum is laid out in fixed little-endian order, so the check value does not depend on the
    // byte order of the machine.
    BkPutLE(&at, sum + sizeof sum, stringSum, 4);
    uint32_t crc = Crc32(0, stored, kKeyString);
    // Resumes at offset 60 and covers the last 44 bytes. Leaving out 56-59 lets WriteKeyString
    // store the key's own offset there afterwards without making the value wrong.
    crc = Crc32(crc, stored + kKeyString + 4, kHeaderSize - kKeyString - 4);
    return Crc32(crc, sum, sizeof sum);
}

void cBkGenInfoStg::StoredHeader(uint8_t out[kHeaderSize]) const {
    memcpy(out, m_record, kHeaderSize);
    // The version is taken from m_record at every write, so SetVersions may be called before or
    // after the flag setters: the next header write uses the matching byte order.
    if (UsesNewerLayout(m_record[kFileVerMajor], m_record[kFileVerMinor])) {
        out[kFlags] = m_record[kCharWidth];
        out[kCharWidth] = m_record[kFlags];
    }
}

// Writes a converted copy and leaves m_record in memory order. Swapping m_record itself would make
// the getters read flags and width from each other's byte.
int cBkGenInfoStg::WriteHeader() {
    if (!m_container) return kBkErrNotOpen;
    uint8_t stored[kHeaderSize];
    StoredHeader(stored);
    return m_container->WriteHeaderDeferred(m_streamId, kHeaderSize, stored);
}

int cBkGenInfoStg::ReadHeader() {
    if (int code = cBkSubstorageSupport::ReadHeader()) return code;
    // The copy has to be taken before the fix-ups below, because the key was computed over the
    // bytes as stored.
    memcpy(m_stored, m_record, kHeaderSize);
    // Both caches were derived from the previous header. Resetting the table also ends the life of
    // any pointer GetWordAttributeTable returned earlier.
    m_haveLanguageName = false;
    m_wordAttributeTable.reset();
    const int major = m_record[kFileVerMajor], minor = m_record[kFileVerMinor];
    auto clear = [this](int offset) { SetHeaderField(offset, 0, 4); };
    if (major == 0) {
        // Clears the eleven fields from offset 60 to 100, so their getters report 0 or an empty
        // string.
        for (int f = kSortTitle; f < static_cast<int>(kHeaderSize); f += 4) clear(f);
    } else if (major == 1) {
        // The limits are cumulative. A 1.30 file loses the same eleven fields as major version 0,
        // 1.33 loses word attributes and the total-order version, 1.34 only the latter, and 1.35
        // nothing.
        if (minor <= 30) {
            clear(kSortTitle);
            clear(kSubTitle);
        }
        if (minor <= 32) {
            for (int f = kBookNameListsVersion; f <= kVerseMapVersion; f += 4) clear(f);
            clear(kBibleBooks);
        }
        if (minor <= 33) clear(kWordAttributes);
        if (minor <= 34) clear(kTotalOrderVersion);
    }
    if (!UsesNewerLayout(major, minor)) {
        // A zero language is what GetBookLanguage reports as 1033, so books in the older layout
        // read as English.
        SetHeaderField(kBookLanguage, 0, 2);
    } else {
        // Both bytes come from the untouched m_stored, so the first assignment cannot spoil the
        // second. The width is stored at byte 49 here, which is why damage is reported at kFlags.
        m_record[kFlags] = m_stored[kCharWidth];
        m_record[kCharWidth] = m_stored[kFlags];
        if (m_record[kCharWidth] != 1)
            return m_damage.Record(kBkErrIntegrity, kFlags, "character width");
    }
    // Books published with a book list that readers must not use.
    const uint32_t publisher = HeaderField(kPublisherID, 2), book = HeaderField(kBookID, 2);
    // Only the offset in m_record is dropped, so GetBibleBooks returns an empty string. m_stored
    // keeps the offset, and the key check is not disturbed.
    if ((publisher == 1 && (book == 223 || book == 224 || book == 225)) ||
        (publisher == 101 && (book == 281 || book == 286 || book == 287)))
        clear(kBibleBooks);
    return kBkOK;
}

int cBkGenInfoStg::Open(cBkStorage* container) {
    if (int code = cBkSubstorageSupport::Open(container)) return code;
    // The decision rests on the version in m_stored, which ReadHeader fills. A zeroed copy has
    // major version 0 and so goes unchecked.
    if (!CarriesKeyString(m_stored[kFileVerMajor], m_stored[kFileVerMinor])) return kBkOK;
    return CheckKeyString();
}

uint32_t cBkGenInfoStg::StoredField(int offset) const {
    const uint8_t* p = m_stored + offset;
    uint32_t value = 0;
    BkGetLE(&p, m_stored + kHeaderSize, 4, &value);
    return value;
}

// Reads the counted strings and the KeyString at the offsets the file holds
// (before the fix-ups, which never touch them) and compares.
int cBkGenInfoStg::CheckKeyString() {
    const uint32_t keyAt = StoredField(kKeyString);
    // A zero offset or an empty key string means there is nothing to compare, and the book opens
    // normally.
    if (keyAt == 0) return kBkOK;
    cQString stored;
    if (int code = m_container->ReadString(m_streamId, stored, keyAt))
        return m_damage.Record(code, kKeyString, "KeyString");
    if (stored.IsEmpty()) return kBkOK;
    uint32_t sum = 0;
    cQString text;
    for (int field : kCountedStrings) {
        const uint32_t at = StoredField(field);
        // An absent string adds nothing, just as an empty one would. SetString follows the same
        // rule, since it adds to the sum only for text it has appended.
        if (at == 0) continue;
        if (int code = m_container->ReadString(m_streamId, text, at))
            return m_damage.Record(code, static_cast<uint32_t>(field), "counted string");
        sum += ByteSum(text.GetData());
    }
    char expected[kKeyStringLength + 1];
    MakeKeyString(KeyValue(m_stored, sum), expected);
    // The whole text is compared, so a key of another length or with other characters counts as a
    // mismatch even if part of it agrees.
    if (stored == expected) return kBkOK;
    return m_damage.Record(kBkErrIntegrity, kKeyString, "KeyString");
}

int cBkGenInfoStg::WriteKeyString() {
    if (!IsAttachedForWriting() || !m_container->IsOpen() || m_container->IsReadOnly())
        return kBkErrNotOpen;
    if (m_keyWritten) return kBkOK;
    // Set before anything is appended, so a failed attempt is not repeated by the destructor. It
    // also makes Writable false, which keeps the sealed header and strings from being changed
    // through those setters.
    m_keyWritten = true;
    uint8_t stored[kHeaderSize];
    StoredHeader(stored);
    const uint32_t value = KeyValue(stored, m_stringSum);
    // Prints the plain check value, padded to eight digits (1 appears as 00000001), not the
    // substituted text that goes into the stream. The flush makes it visible at once.
    printf("KeyString=%08X\n", value);
    fflush(stdout);
    char key[kKeyStringLength + 1];
    MakeKeyString(value, key);
    uint32_t at = 0;
    // Appended directly, because SetString would refuse now that m_keyWritten is set.
    if (int code = AppendString(&at, key, 1)) return code;
    SetHeaderField(kKeyString, at, 4);
    return WriteHeader();
}

int cBkGenInfoStg::Set(int offset, uint32_t value, int width) {
    if (!Writable()) return kBkErrNotOpen;
    SetHeaderField(offset, value, width);
    return WriteHeader();
}

int cBkGenInfoStg::SetString(int field, const char* text, bool counted) {
    if (!Writable()) return kBkErrNotOpen;
    // A nonzero offset marks the string as already stored. Repeating the call reports success but
    // keeps the first text, and its bytes are not counted twice.
    if (!text || HeaderField(field, 4) != 0) return kBkOK;
    uint32_t at = 0;
    // The order matters: sum and offset change only after the append has succeeded, so a failure
    // leaves the field unset and the sum in step with the stored strings.
    if (int code = AppendString(&at, text, 1)) return code;
    if (counted) m_stringSum += ByteSum(text);
    SetHeaderField(field, at, 4);
    return WriteHeader();
}

int cBkGenInfoStg::SetVersions(uint8_t minMajor, uint8_t minMinor, uint8_t fileMajor,
                               uint8_t fileMinor) {
    if (!Writable()) return kBkErrNotOpen;
    m_record[kMinVerMajor] = minMajor;
    m_record[kMinVerMinor] = minMinor;
    m_record[kFileVerMajor] = fileMajor;
    m_record[kFileVerMinor] = fileMinor;
    return WriteHeader();
}

int cBkGenInfoStg::SetIDs(uint16_t publisherID, uint16_t bookID, uint8_t editionID,
                          uint8_t revisionID) {
    if (!Writable()) return kBkErrNotOpen;
    SetHeaderField(kPublisherID, publisherID, 2);
    SetHeaderField(kBookID, bookID, 2);
    m_record[kEditionID] = editionID;
    m_record[kRevisionID] = revisionID;
    return WriteHeader();
}

int cBkGenInfoStg::SetBibleRefVersions(const uint32_t versions[7]) {
    if (!Writable()) return kBkErrNotOpen;
    if (!versions) return kBkErrBadArgument;
    // The first six values fill offsets 68 to 88. The seventh goes to 100 on its own, because 92
    // and 96 between them hold string offsets.
    for (int i = 0; i < 6; ++i) SetHeaderField(kBookNameListsVersion + 4 * i, versions[i], 4);
    SetHeaderField(kTotalOrderVersion, versions[6], 4);
    return WriteHeader();
}

int cBkGenInfoStg::SetCharWidth(int width) {
    if (!Writable()) return kBkErrNotOpen;
    if (width != 1) return kBkErrBadArgument;
    return Set(kCharWidth, 1, 1);
}

int cBkGenInfoStg::SetName(const char* text) {
    return SetString(kName, text, true);
}
int cBkGenInfoStg::SetAbbreviation(const char* text) {
    return SetString(kAbbreviation, text, true);
}
int cBkGenInfoStg::SetCopyright(const char* text) {
    // Null becomes an empty string that is really appended, so the field gets an offset and a
    // later call with text has no effect. It adds 0 to the byte sum.
    return SetString(kCopyright, text ? text : "", true);
}
int cBkGenInfoStg::SetAuthor(const char* text) {
    return SetString(kAuthor, text ? text : "", true);
}
int cBkGenInfoStg::SetPublisher(const char* text) {
    return SetString(kPublisher, text, true);
}
int cBkGenInfoStg::SetPublisherCity(const char* text) {
    return SetString(kPublisherCity, text, true);
}
int cBkGenInfoStg::SetPublisherDate(const char* text) {
    return SetString(kPublisherDate, text, true);
}
int cBkGenInfoStg::SetNamedRanges(const char* text) {
    return SetString(kNamedRanges, text, true);
}
int cBkGenInfoStg::SetSortTitle(const char* text) {
    return SetString(kSortTitle, text, false);
}
int cBkGenInfoStg::SetSubTitle(const char* text) {
    return SetString(kSubTitle, text, false);
}
int cBkGenInfoStg::SetBibleBooks(const char* text) {
    return SetString(kBibleBooks, text, false);
}
int cBkGenInfoStg::SetWordAttributes(const char* text) {
    return SetString(kWordAttributes, text, false);
}

int cBkGenInfoStg::SetIsABible(bool isABible) {
    uint8_t flags = m_record[kFlags];
    if (isABible)
        flags = static_cast<uint8_t>((flags & ~kSyncMask) | kFlagBible | 1 << kSyncShift);
    else
        flags = static_cast<uint8_t>(flags & ~kFlagBible);
    return Set(kFlags, flags, 1);
}

int cBkGenInfoStg::SetSyncType(int syncType) {
    if (!Writable()) return kBkErrNotOpen;
    // The range is checked before the Bible rule applies, so 5 is refused even for a Bible, while
    // 2 is accepted there and stored as 1.
    if (syncType < 0 || syncType > 3) return kBkErrBadArgument;
    if (IsABible()) syncType = 1;
    return Set(kFlags, (m_record[kFlags] & ~kSyncMask) | syncType << kSyncShift, 1);
}

int cBkGenInfoStg::SetHideVerseNumbers(bool hide) {
    return Set(kFlags,
               hide ? m_record[kFlags] | kFlagHideVerses : m_record[kFlags] & ~kFlagHideVerses, 1);
}

int cBkGenInfoStg::SetIgnoreIntraBookSync(bool ignore) {
    return Set(kFlags,
               ignore ? m_record[kFlags] | kFlagIntraBook : m_record[kFlags] & ~kFlagIntraBook, 1);
}

int cBkGenInfoStg::SetBookLanguage(uint16_t languageId) {
    // The cached name can be dropped even if Set then refuses the change, since GetLanguageName
    // rebuilds it from the header.
    m_haveLanguageName = false;
    return Set(kBookLanguage, languageId == 1033 ? 0 : languageId, 2);
}

int cBkGenInfoStg::SetStrongsHebDict(uint16_t publisherID, uint16_t bookID) {
    if (!m_container) return kBkErrNotOpen;
    SetHeaderField(kStrongsHebDictPubID, publisherID, 2);
    SetHeaderField(kStrongsHebDictBookID, bookID, 2);
    return WriteHeader();
}

int cBkGenInfoStg::SetStrongsGrkDict(uint16_t publisherID, uint16_t bookID) {
    if (!m_container) return kBkErrNotOpen;
    SetHeaderField(kStrongsGrkDictPubID, publisherID, 2);
    SetHeaderField(kStrongsGrkDictBookID, bookID, 2);
    return WriteHeader();
}

int cBkGenInfoStg::SetStrongsSectionsArePages(uint8_t value) {
    if (!m_container) return kBkErrNotOpen;
    m_record[kStrongsSectionsArePages] = value;
    return WriteHeader();
}

void cBkGenInfoStg::ReadStringField(int field, cQString& out, bool decode, int* code) {
    out.MakeEmpty();
    int result = kBkOK;
    // Get yields 0 while no container is attached, so the container is used below only when there
    // is one. An absent field counts as success, which lets a caller passing code tell it from a
    // failed read.
    const uint32_t at = Get(field, 4);
    if (at != 0) {
        result = m_container->ReadString(m_streamId, out, at);
        if (result != kBkOK)
            out.MakeEmpty();
        else if (decode)
            DecodeInPlace(out);
    }
    if (code) *code = result;
}

void cBkGenInfoStg::GetName(cQString& out, bool decode) {
    ReadStringField(kName, out, decode);
}
void cBkGenInfoStg::GetAbbreviation(cQString& out, bool decode, int* code) {
    ReadStringField(kAbbreviation, out, decode, code);
}
void cBkGenInfoStg::GetCopyright(cQString& out, bool decode) {
    ReadStringField(kCopyright, out, decode);
}
void cBkGenInfoStg::GetAuthor(cQString& out, bool decode) {
    ReadStringField(kAuthor, out, decode);
}
void cBkGenInfoStg::GetPublisher(cQString& out, bool decode) {
    ReadStringField(kPublisher, out, decode);
}
void cBkGenInfoStg::GetPublisherCity(cQString& out, bool decode) {
    ReadStringField(kPublisherCity, out, decode);
}
void cBkGenInfoStg::GetPublisherDate(cQString& out, bool decode) {
    ReadStringField(kPublisherDate, out, decode);
}
void cBkGenInfoStg::GetNamedRanges(cQString& out, bool decode) {
    ReadStringField(kNamedRanges, out, decode);
    // The default also replaces a string that could not be read. While not attached, IsABible is
    // false and the result stays empty.
    if (out.IsEmpty() && IsABible()) out = "OT=\"Gen-Mal\" NT=\"Mat-Rev\" Bible=\"Gen-Rev\"";
}
void cBkGenInfoStg::GetSubTitle(cQString& out, bool decode) {
    ReadStringField(kSubTitle, out, decode);
}
void cBkGenInfoStg::GetSortTitle(cQString& out, bool decode, bool fallBackToName) {
    ReadStringField(kSortTitle, out, decode);
    // An unreadable sort title falls back to the name as well, with the same decoding choice.
    if (out.IsEmpty() && fallBackToName) GetName(out, decode);
}
void cBkGenInfoStg::GetBibleBooks(cQString& out) {
    ReadStringField(kBibleBooks, out, false);
}
void cBkGenInfoStg::GetWordAttributes(cQString& out) {
    ReadStringField(kWordAttributes, out, false);
}
bool cBkGenInfoStg::HasWordAttributes() {
    cQString text;
    GetWordAttributes(text);
    return !text.IsEmpty();
}
const cInterlinearRowTable* cBkGenInfoStg::GetWordAttributeTable() {
    if (!m_container) return nullptr;
    // The object owns the table, so the returned pointer is valid only until the next ReadHeader
    // or the end of this object.
    if (!m_wordAttributeTable) {
        cQString text;
        GetWordAttributes(text);
        m_wordAttributeTable = std::make_unique<cInterlinearRowTable>(text.GetData());
    }
    return m_wordAttributeTable.get();
}

void cBkGenInfoStg::GetKeyString(cQString& out) {
    // Gives the nine-character stored form, not the hexadecimal digits that WriteKeyString prints.
    ReadStringField(kKeyString, out, false);
}

void cBkGenInfoStg::GetVersions(int* minMajor, int* minMinor, int* fileMajor,
                                int* fileMinor) const {
    // Callers pass null for the parts they do not need.
    if (minMajor) *minMajor = static_cast<int>(Get(kMinVerMajor, 1));
    if (minMinor) *minMinor = static_cast<int>(Get(kMinVerMinor, 1));
    if (fileMajor) *fileMajor = static_cast<int>(Get(kFileVerMajor, 1));
    if (fileMinor) *fileMinor = static_cast<int>(Get(kFileVerMinor, 1));
}

void cBkGenInfoStg::GetIDs(int* publisherID, int* bookID, int* editionID, int* revisionID) const {
    if (publisherID) *publisherID = static_cast<int>(Get(kPublisherID, 2));
    if (bookID) *bookID = static_cast<int>(Get(kBookID, 2));
    if (editionID) *editionID = static_cast<int>(Get(kEditionID, 1));
    if (revisionID) *revisionID = static_cast<int>(Get(kRevisionID, 1));
}

void cBkGenInfoStg::GetStrongsHebDict(int* publisherID, int* bookID) const {
    if (publisherID) *publisherID = static_cast<int>(Get(kStrongsHebDictPubID, 2));
    if (bookID) *bookID = static_cast<int>(Get(kStrongsHebDictBookID, 2));
}

void cBkGenInfoStg::GetStrongsGrkDict(int* publisherID, int* bookID) const {
    if (publisherID) *publisherID = static_cast<int>(Get(kStrongsGrkDictPubID, 2));
    if (bookID) *bookID = static_cast<int>(Get(kStrongsGrkDictBookID, 2));
}

int cBkGenInfoStg::GetBookLanguage() const {
    if (!m_container) return 0;
    const int id = static_cast<int>(HeaderField(kBookLanguage, 2));
    return id == 0 ? 1033 : id;
}

const cQString& cBkGenInfoStg::GetLanguageName() {
    static const cQString kNone;
    if (!m_container) return kNone;
    if (!m_haveLanguageName) {
        const int id = static_cast<int>(HeaderField(kBookLanguage, 2));
        // Tests the raw field, so it accepts both 0, which SetBookLanguage stores for English, and
        // a literal 1033 found in a file.
        if (id == 0 || id == 1033) {
            m_languageName = "English";
        } else if (id == 10) {
            m_languageName = "Spanish";
        } else if (id == 535) {
            m_languageName = "Greek";
        } else {
            m_languageName = "Language ";
            // Other ids are spelled out in decimal after the prefix: 1031 gives "Language 1031".
            m_languageName.FormatInteger(static_cast<int32_t>(id), 10, true);
        }
        m_haveLanguageName = true;
    }
    // Returns a reference to the member, so the text a caller holds changes when the name is
    // rebuilt; copy it to keep it.
    return m_languageName;
}
