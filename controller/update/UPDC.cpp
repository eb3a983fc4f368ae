// Update check: the request address, one HTTP GET with libcurl and the XML
// reply read with libxml2. See UPDC.h for the request and reply forms.
#include "controller/update/UPDC.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>
#include <sys/utsname.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "MapCommon/Dbg.h"
#include "platform/PlatPrefs.h"

namespace {

// The preference that names the service, in the main program's domain.
const char kPrefsDomain[] = "Tavix";
// Looked up through PlatPrefs_GetString first and PlatPrefs_GetMachineString second; the built-in
// address serves when neither has a value.
const char kServerKey[] = "UpdateServer";
// Also what UPDC_SetTimeout falls back to for a value that is not above zero.
const double kDefaultTimeoutSeconds = 30.0;
// The longest os-release file read.
const size_t kMaxOsReleaseBytes = 64 * 1024;
// Longest element name compared with a package identifier.
const size_t kMaxElementNameBytes = 63;
// Stored as the message of a package that has no element of its own in an otherwise usable reply.
const char kIgnoredMessage[] = "Ignored by server";
// The reply is handed to the XML reader in pieces of this size, with the
// deadline checked between them.
const size_t kParsePieceBytes = 4096;

// Module state.
struct {
    // Read when a check starts, both for libcurl's own limit and for the deadline that also covers
    // parsing.
    double timeoutSeconds = kDefaultTimeoutSeconds;  // the whole exchange, seconds
    std::once_flag librariesReady;                   // curl and libxml2 set up once
} s;

// UPDC_MakeRequestURL calls this before its first use of libcurl. UPDC_CheckUpdate builds its
// address first, so its transfer handle and the XML parser come after the set-up too. With
// call_once, a second thread waits until the first has finished the initialisation.
void setUpLibraries() {
    std::call_once(s.librariesReady, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        xmlInitParser();
    });
}

// Copies text into a field of fieldBytes; false (field untouched) when it
// does not fit with its terminator.
bool copyField(char *field, size_t fieldBytes, const char *text) {
    // The terminator needs a byte of its own: a field of 16 bytes takes at most 15 bytes of text,
    // and a text of 16 is refused whole rather than cut.
    size_t nBytes = strlen(text);
    if (nBytes >= fieldBytes) return false;
    memcpy(field, text, nBytes + 1);
    return true;
}

// ---- the system ----------------------------------------------------------------

int cpuCode(const char *machine) {
    // The length test makes the third pattern match names such as "i386" and "i686": an 'i', one
    // character of whatever kind, then "86". It also ensures that machine + 2 stays inside the
    // string.
    if (strcmp(machine, "x86_64") == 0 || strcmp(machine, "x86") == 0 ||
        (strlen(machine) == 4 && machine[0] == 'i' && strcmp(machine + 2, "86") == 0))
        return 1;
    // Prefixes are compared, so variants such as "ppc64le" or "armv7l" are covered; "aarch64" does
    // not begin with "arm" and needs its own test. Whatever matches nothing, the empty string
    // included, gives 0.
    if (strncmp(machine, "ppc", 3) == 0 || strncmp(machine, "powerpc", 7) == 0) return 2;
    if (strncmp(machine, "arm", 3) == 0 || strcmp(machine, "aarch64") == 0) return 3;
    return 0;
}

// Names such as "x86_64", "aarch64" and "ppc64le" carry the digits; "s390x" is a 64-bit machine
// without them and is therefore listed.
bool isSixtyFourBit(const char *machine) {
    return strstr(machine, "64") != nullptr || strcmp(machine, "s390x") == 0;
}

// The value of key in os-release text (KEY=value lines, the value bare or in
// single or double quotes), or empty.
std::string osReleaseValue(const char *text, const char *key) {
    const size_t keyBytes = strlen(key);
    const char *line = text;
    while (*line != '\0') {
        const char *end = strchr(line, '\n');
        if (end == nullptr) end = line + strlen(line);
        // The line must be longer than the key so that line[keyBytes] still belongs to it.
        // Requiring '=' right there keeps a longer key with the same beginning from matching.
        if ((size_t)(end - line) > keyBytes && strncmp(line, key, keyBytes) == 0 &&
            line[keyBytes] == '=') {
            std::string value(line + keyBytes + 1, end);
            // The carriage return has to go before the quotes are tested, or the closing quote
            // would not be the last character.
            if (!value.empty() && value.back() == '\r') value.pop_back();
            // Two characters are the minimum, so a lone quote is kept as it is. VERSION_ID="22.04"
            // gives 22.04.
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') &&
                value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            // The first line with the key decides, even when its value is empty.
            return value;
        }
        // Without a final line feed, end already stands on the terminator; stepping past it would
        // read beyond the text.
        line = *end == '\0' ? end : end + 1;
    }
    return std::string();
}

// The first file that opens is used, whatever it holds; the second path is tried when the first
// cannot be opened.
std::string readOsRelease() {
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        FILE *file = fopen(path, "re");
        if (file == nullptr) continue;
        // The buffer is made at full size and then shrunk to what fread delivered, so a longer
        // file is simply cut at the limit.
        std::string text(kMaxOsReleaseBytes, '\0');
        size_t nBytes = fread(&text[0], 1, text.size(), file);
        fclose(file);
        text.resize(nBytes);
        return text;
    }
    return std::string();
}

// ---- the request ----------------------------------------------------------------

// The service's base address ("https://host:port") from the preference or
// the built-in one; empty when the preference is no plain http(s) address.
std::string serverBase() {
    std::string text;
    // The built-in address is taken when both lookups fail. A preference that is present but
    // unusable does not fall back to it: the function then returns an empty string and no request
    // is made.
    if (!PlatPrefs_GetString(kPrefsDomain, kServerKey, &text) &&
        !PlatPrefs_GetMachineString(kPrefsDomain, kServerKey, &text))
        text = kUPDCDefaultServer;

    std::string base;
    CURLU *url = curl_url();
    if (url == nullptr) return base;
    char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr;
    char *other = nullptr;
    // The chain stops at the first failure, so scheme is set before it is compared and host before
    // its first character is read. No flag allows guessing a scheme, so a bare host name is
    // refused.
    bool plain = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
                 curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                 (strcmp(scheme, "http") == 0 || strcmp(scheme, "https") == 0) &&
                 curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0';
    // Nothing but scheme, host, port and an empty path.
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                           CURLUPART_FRAGMENT}) {
        if (!plain) break;
        // curl_url_get succeeds when the part is present, so success here means that the address
        // carries something beyond scheme, host and port.
        if (curl_url_get(url, part, &other, 0) == CURLUE_OK) plain = false;
        curl_free(other);
        other = nullptr;
    }
    if (plain && curl_url_get(url, CURLUPART_PATH, &path, 0) == CURLUE_OK && path[0] != '\0' &&
        strcmp(path, "/") != 0)
        plain = false;
    if (plain) {
        base = std::string(scheme) + "://" + host;
        // The default port is not asked for, so a port is added just when the address names one.
        if (curl_url_get(url, CURLUPART_PORT, &port, 0) == CURLUE_OK)
            base += ":" + std::string(port);
    } else {
        Dbg1("UPDC_MakeRequestURL > [Failed] The preference %s is no plain http address.\n",
             kServerKey);
    }
    // Parts that were not fetched are still null, which curl_free accepts, so one clean-up serves
    // both outcomes.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(path);
    curl_url_cleanup(url);
    return base;
}

// Appends one query item, "?" before the first and "&" before the others:
// the encoded identifier part (when given) and the suffix as its name, "="
// and the encoded value. False when memory is short.
bool appendItem(std::string *query, const char *idPart, const char *suffix, const char *value) {
    // Both strings are encoded before the query is touched, so a failure leaves it unchanged. For
    // the identifier "abc", the suffix "_Version" and the value "6.1 b", an already started query
    // grows by "&abc_Version=6.1%20b".
    char *id = nullptr;
    if (idPart != nullptr) {
        // Length 0 tells libcurl to measure the string itself.
        id = curl_easy_escape(nullptr, idPart, 0);
        if (id == nullptr) return false;
    }
    char *encoded = curl_easy_escape(nullptr, value, 0);
    if (encoded == nullptr) {
        curl_free(id);
        return false;
    }
    *query += query->empty() ? '?' : '&';
    if (id != nullptr) *query += id;
    *query += suffix;
    *query += '=';
    *query += encoded;
    curl_free(id);
    curl_free(encoded);
    return true;
}

// ---- the reply ------------------------------------------------------------------

struct Exchange {
    std::string body;        // the reply's body so far
    std::string statusLine;  // the last status line, without its line end
    bool tooLong = false;    // the body went past kUPDCMaxReplyBytes
};

// libcurl may deliver the body in many pieces. Returning anything but the size it passed makes it
// end the transfer with an error; tooLong lets UPDC_CheckUpdate tell an oversized reply from a
// broken connection.
size_t takeBody(char *data, size_t size, size_t count, void *userData) {
    Exchange *exchange = static_cast<Exchange *>(userData);
    const size_t nBytes = size * count;
    // Tested before appending, so the stored body stays within the limit.
    if (exchange->body.size() + nBytes > (size_t)kUPDCMaxReplyBytes) {
        exchange->tooLong = true;
        return 0;  // ends the transfer
    }
    // An exception must not pass through libcurl's C code. Ending the transfer without setting
    // tooLong makes the check report that no response came.
    try {
        exchange->body.append(data, nBytes);
    } catch (...) {
        return 0;
    }
    return nBytes;
}

// Called for one header line at a time. An interim response such as 100 Continue has a status line
// too; each later one replaces the one before, so the final response's line remains.
size_t takeHeader(char *data, size_t size, size_t count, void *userData) {
    Exchange *exchange = static_cast<Exchange *>(userData);
    const size_t nBytes = size * count;
    // The data is not null-terminated, hence the length test before the comparison and the
    // explicit length when copying.
    if (nBytes >= 5 && strncmp(data, "HTTP/", 5) == 0) {
        try {
            exchange->statusLine.assign(data, nBytes);
        } catch (...) {
            return 0;
        }
        while (!exchange->statusLine.empty() &&
               (exchange->statusLine.back() == '\n' || exchange->statusLine.back() == '\r'))
            exchange->statusLine.pop_back();
    }
    return nBytes;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const unsigned char *p, size_t nBytes) {
    size_t i = 0;
    while (i < nBytes) {
        unsigned char c = p[i];
        size_t extra;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Lead bytes 0xC0 and 0xC1 are already excluded above, as they could start nothing but
            // overlong forms; two-byte characters thus need no range check below.
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte and all its continuation bytes must lie within the buffer: a three-byte
        // lead with two bytes left, itself included, gives 2 <= 2 and fails.
        if (nBytes - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. E2 82 AC starts as 0x02, becomes 0x82 and ends
            // as 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Examples refused here: E0 80 80 gives 0, an overlong form; ED A0 80 gives 0xD800, a
        // surrogate; F4 90 80 80 gives 0x110000, past the last code point.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Copies UTF-8 text into a field of fieldBytes, cutting it at the last whole
// character that fits.
void copyCut(char *field, size_t fieldBytes, const char *text) {
    size_t nBytes = strlen(text);
    if (nBytes >= fieldBytes) {
        // One byte is kept for the terminator, so fieldBytes must be at least 1. text[nBytes] is
        // the first byte left out: if it continues a character, that character is dropped whole.
        // With a field of 4 and "ab" followed by E2 82 AC, the cut at 3 falls on 82, backs off to
        // 2 and leaves "ab".
        nBytes = fieldBytes - 1;
        // Back off continuation bytes, then the lead byte of a cut character.
        size_t lead = nBytes;
        while (lead > 0 && ((unsigned char)text[lead] & 0xC0) == 0x80) --lead;
        nBytes = lead;
    }
    memcpy(field, text, nBytes);
    field[nBytes] = '\0';
}

bool equalsIgnoringCase(const xmlChar *a, const char *b) {
    return a != nullptr && strcasecmp((const char *)a, b) == 0;
}

// An attribute's value as an integer; `fallback` when it is missing or not
// an integer (optional spaces, an optional sign, decimal digits).
long attributeNumber(xmlNode *element, const char *name, long fallback) {
    // " 2 " gives 2, while "2x" and an empty value give the fallback. A number too large for long
    // comes back clamped by strtol, not as the fallback.
    char *value = nullptr;
    if (!UPDC_GetElementAttribute(element, name, &value)) return fallback;
    char *end = nullptr;
    long number = strtol(value, &end, 10);
    // strtol leaves end at the start when it found no digits.
    bool whole = end != value;
    while (whole && (*end == ' ' || *end == '\t')) ++end;
    if (!whole || *end != '\0') number = fallback;
    free(value);
    return number;
}

// The value is compared without regard to case, the attribute name exactly; a missing attribute
// counts as unequal.
bool attributeEquals(xmlNode *element, const char *name, const char *expected) {
    char *value = nullptr;
    if (!UPDC_GetElementAttribute(element, name, &value)) return false;
    bool equal = strcasecmp(value, expected) == 0;
    free(value);
    return equal;
}

// An empty text counts as blank. The four characters are XML's own white space.
bool isBlank(const xmlChar *text) {
    for (; *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
    }
    return true;
}

// Stores the answer of one element for one package.
void storeAnswer(UPDCPackage *package, xmlNode *element) {
    // Results other than -1, 2 and 3 become 0, as does a missing one. The test is made on the
    // long, before narrowing, so a huge number cannot wrap round into an accepted code.
    long result = attributeNumber(element, "result", 0);
    package->resultCode = (result == -1 || result == 2 || result == 3) ? (int32_t)result : 0;
    long type = attributeNumber(element, "MsgType", 0);
    package->messageType = (type == 1 || type == 2) ? (int32_t)type : 0;
    package->message[0] = '\0';
    // The message is the first direct text or CDATA child that is not blank. This skips the line
    // break and indentation that may stand before a CDATA section; text inside nested elements is
    // not searched. The message is not trimmed.
    for (xmlNode *child = element->children; child != nullptr; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content != nullptr && !isBlank(child->content)) {
            copyCut(package->message, sizeof package->message, (const char *)child->content);
            break;
        }
    }
}

// Seconds on the monotonic clock.
double monotonicNow() {
    // Changes to the system's date do not move this clock, so they neither stretch nor shorten a
    // deadline.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// Parses the body as UTF-8 (whatever its declaration says) without the
// network, in pieces, giving up once the deadline (monotonicNow) has
// passed, so that the time-out covers reading the reply too. The document,
// or null when it is not well-formed or the deadline passed.
xmlDoc *parseBefore(const std::string &body, double deadline) {
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    if (context == nullptr) return nullptr;
    xmlCtxtUseOptions(
        context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    // Names the encoding for the parser, matching the UTF-8 check that readReply has already made
    // on the same bytes.
    bool ok = xmlCtxtResetPush(context, nullptr, 0, nullptr, "UTF-8") == 0;
    // A body of 10000 bytes goes in as 4096, 4096 and 1808. The clock is read before each piece,
    // so an overrun is noticed after one piece at the latest.
    for (size_t done = 0; ok && done < body.size(); done += kParsePieceBytes) {
        const size_t nBytes = std::min(kParsePieceBytes, body.size() - done);
        ok = monotonicNow() < deadline &&
             xmlParseChunk(context, body.data() + done, (int)nBytes, 0) == XML_ERR_OK;
    }
    // The closing call with no data tells the parser that the document ends here; an element left
    // open is noticed at this point.
    ok = ok && xmlParseChunk(context, nullptr, 0, 1) == XML_ERR_OK && context->wellFormed &&
         monotonicNow() < deadline;
    // Freeing the context does not free the document, so it is taken out first. After a failure it
    // may hold a partial tree, which must be freed here because the caller gets null.
    xmlDoc *doc = context->myDoc;
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
    if (!ok) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

// Reads the reply into the packages; false when the document is not usable
// or could not be read before the deadline.
bool readReply(UPDCData *data, const std::string &body, double deadline) {
    const unsigned char *bytes = (const unsigned char *)body.data();
    // Done before parsing, since the parser is told to ignore the encoding that the document
    // declares.
    if (!isValidUtf8(bytes, body.size())) return false;
    // The XML declaration must be the first node (after an optional mark).
    size_t start = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The sixth character must be white space, so that another instruction whose name merely
    // begins with "xml", such as "<?xml-stylesheet", is not taken for the declaration.
    if (body.compare(start, 5, "<?xml") != 0 || body.size() < start + 6 ||
        strchr(" \t\r\n", body[start + 5]) == nullptr)
        return false;

    xmlDoc *doc = parseBefore(body, deadline);
    bool usable = false;
    // This is the document's first node, not necessarily its root element: a comment or processing
    // instruction ahead of the root makes the reply unusable.
    xmlNode *root = doc != nullptr ? doc->children : nullptr;
    // No document type: the reply has none, and it would bring entities.
    if (doc != nullptr && doc->intSubset == nullptr && doc->extSubset == nullptr &&
        root != nullptr && root->type == XML_ELEMENT_NODE &&
        xmlStrcmp(root->name, (const xmlChar *)"Packages") == 0 &&
        attributeEquals(root, "sig", "tvx") && attributeEquals(root, "ver", "1.0")) {
        // Packages are changed from here on, so an unusable reply leaves the answers of an earlier
        // check in place. The reply counts as usable even if it answers none of the packages.
        usable = true;
        for (int i = 0; i < data->packageCount; ++i) {
            UPDCPackage *package = &data->packages[i];
            if (!package->valid || package->identifier[0] == '\0') continue;
            xmlNode *answer = nullptr;
            for (xmlNode *child = root->children; child != nullptr; child = child->next) {
                // Case is ignored here, although UPDC_FindPackageIndexByID compares exactly. Two
                // packages whose identifiers differ in case alone would therefore both take the
                // same element. Of several matching elements the first counts.
                if (child->type == XML_ELEMENT_NODE &&
                    xmlStrlen(child->name) <= (int)kMaxElementNameBytes &&
                    equalsIgnoringCase(child->name, package->identifier)) {
                    answer = child;
                    break;
                }
            }
            if (answer != nullptr) {
                storeAnswer(package, answer);
            } else {
                package->resultCode = 0;
                package->messageType = 2;
                copyCut(package->message, sizeof package->message, kIgnoredMessage);
            }
        }
    }
    xmlFreeDoc(doc);
    return usable;
}

// Null for null data, a null identifier or an unknown package; the getters below rely on this
// instead of testing their arguments.
const UPDCPackage *findPackage(const UPDCData *data, const char *identifier) {
    int index = UPDC_FindPackageIndexByID(data, identifier);
    return index < 0 ? nullptr : &data->packages[index];
}

}  // namespace

// ---------------------------------------------------------------------------

UPDCData *UPDC_CreateNewData() {
    struct utsname name;
    if (uname(&name) != 0) return nullptr;
    // Zeroed memory gives no packages and an empty request address, which UPDC_GetRequestURL takes
    // as not built yet. It comes from calloc, so it has to be released with free.
    UPDCData *data = static_cast<UPDCData *>(calloc(1, sizeof(UPDCData)));
    if (data == nullptr) return nullptr;
    std::string osRelease;
    // Failing to read the file costs no more than the distribution's version; UPDC_DescribeSystem
    // then uses the kernel release.
    try {
        osRelease = readOsRelease();
    } catch (...) {
        osRelease.clear();
    }
    UPDC_DescribeSystem(data, name.machine, name.release, osRelease.c_str());
    return data;
}

void UPDC_DescribeSystem(UPDCData *data, const char *machine, const char *release,
                         const char *osRelease) {
    if (data == nullptr) return;
    data->os = 2;
    data->appArchitecture = 2;
    // A null machine name is treated as empty: processor code 0 and system architecture 1.
    data->cpu = cpuCode(machine != nullptr ? machine : "");
    data->osArchitecture = isSixtyFourBit(machine != nullptr ? machine : "") ? 2 : 1;
    const std::string version =
        osRelease != nullptr ? osReleaseValue(osRelease, "VERSION_ID") : std::string();
    // A VERSION_ID too long for the field is not cut; the kernel release is used instead.
    if (!version.empty() && copyField(data->osVersion, sizeof data->osVersion, version.c_str()))
        return;
    // Numbers that sscanf does not find stay 0: "6.8.0-45-generic" gives "6.8.0", "6.8" gives
    // "6.8.0" and a null release "0.0.0".
    int major = 0, minor = 0, patch = 0;
    if (release != nullptr) sscanf(release, "%d.%d.%d", &major, &minor, &patch);
    snprintf(data->osVersion, sizeof data->osVersion, "%d.%d.%d", major, minor, patch);
}

bool UPDC_AddPackage(UPDCData *data, const char *identifier, const char *version,
                     const char *language, const char *reserved) {
    if (data == nullptr || identifier == nullptr || version == nullptr) return false;
    if (language == nullptr) language = "";
    if (reserved == nullptr) reserved = "";
    // Identifiers must be unique because the getters look packages up by them and would find just
    // the first.
    if (identifier[0] == '\0' || version[0] == '\0' || data->packageCount >= kUPDCMaxPackages ||
        UPDC_FindPackageIndexByID(data, identifier) >= 0)
        return false;
    // Filled in a local and stored at the end, so a text that does not fit leaves data unchanged.
    UPDCPackage package = {};
    if (!copyField(package.identifier, sizeof package.identifier, identifier) ||
        !copyField(package.version, sizeof package.version, version) ||
        !copyField(package.language, sizeof package.language, language) ||
        !copyField(package.reserved, sizeof package.reserved, reserved))
        return false;
    package.valid = 1;
    data->packages[data->packageCount++] = package;
    return true;
}

int UPDC_FindPackageIndexByID(const UPDCData *data, const char *identifier) {
    if (data == nullptr || identifier == nullptr) return -1;
    // The second bound keeps the search inside the array even if the count is larger than the
    // array.
    for (int i = 0; i < data->packageCount && i < kUPDCMaxPackages; ++i) {
        if (data->packages[i].valid && strcmp(data->packages[i].identifier, identifier) == 0)
            return i;
    }
    return -1;
}

bool UPDC_MakeRequestURL(char *url, const UPDCData *data) {
    if (url == nullptr) return false;
    // Cleared first so that failures from here on leave an empty string. The buffer must hold
    // kUPDCMaxURLChars characters and a terminator. It may be data's own requestURL, which is not
    // read while the address is built.
    url[0] = '\0';
    if (data == nullptr) return false;
    setUpLibraries();
    std::string address;
    try {
        address = serverBase();
        if (address.empty()) return false;
        address += kUPDCServicePath;
        std::string query;
        char number[16];
        // The one buffer can be reused for each number because appendItem copies the value into
        // the query. For a 64-bit x86 system of version 22.04 the query begins
        // "?OS=2&OSVer=22.04&CPU=1&AppArch=2&OSArch=2".
        snprintf(number, sizeof number, "%d", data->os);
        bool ok = appendItem(&query, nullptr, "OS", number) &&
                  appendItem(&query, nullptr, "OSVer", data->osVersion);
        snprintf(number, sizeof number, "%d", data->cpu);
        ok = ok && appendItem(&query, nullptr, "CPU", number);
        snprintf(number, sizeof number, "%d", data->appArchitecture);
        ok = ok && appendItem(&query, nullptr, "AppArch", number);
        snprintf(number, sizeof number, "%d", data->osArchitecture);
        ok = ok && appendItem(&query, nullptr, "OSArch", number);
        for (int i = 0; ok && i < data->packageCount && i < kUPDCMaxPackages; ++i) {
            const UPDCPackage &package = data->packages[i];
            if (!package.valid) continue;
            // UPDC_AddPackage refuses such entries; one that got into the structure another way
            // fails the whole request.
            if (package.identifier[0] == '\0' || package.version[0] == '\0') return false;
            ok = appendItem(&query, package.identifier, "_Version", package.version);
            if (ok && package.language[0] != '\0')
                ok = appendItem(&query, package.identifier, "_Language", package.language);
            if (ok && package.reserved[0] != '\0')
                ok = appendItem(&query, package.identifier, "_res", package.reserved);
            // Ends the loop as soon as the limit is passed; the test after the loop also covers a
            // request without packages and a failed append.
            if (address.size() + query.size() > (size_t)kUPDCMaxURLChars) return false;
        }
        address += query;
        if (!ok || address.size() > (size_t)kUPDCMaxURLChars) return false;
    } catch (...) {
        return false;
    }
    memcpy(url, address.c_str(), address.size() + 1);
    return true;
}

bool UPDC_CheckUpdate(UPDCData *data) {
    if (data == nullptr) return false;
    // The address is built anew for each check, so packages added since the last one are included.
    if (!UPDC_MakeRequestURL(data->requestURL, data)) {
        data->errorCode = kUPDCErrorBadRequest;
        return false;
    }
    Dbg1("UPDC_CopyServerReplyAtURL: sending HTTP requestion: %s\n", data->requestURL);

    CURL *curl = curl_easy_init();
    struct curl_slist *headers = nullptr;
    Exchange exchange;
    // These starting values make a failed curl_easy_init end in the no-response branch below.
    CURLcode rc = CURLE_FAILED_INIT;
    long status = 0;
    const char *contentType = nullptr;
    int error = kUPDCErrorNone;

    // One deadline for the exchange and the reading of the reply.
    const double deadline = monotonicNow() + s.timeoutSeconds;
    if (curl != nullptr) {
        const long timeoutMs = (long)(s.timeoutSeconds * 1000.0);
        for (const char *field :
             {"Connection: Keep-Alive", "Accept: text/xml,text/html", "User-Agent: Tavix/6.x"}) {
            // On failure curl_slist_append leaves the old list as it was; keeping the result apart
            // means that the list can still be sent and freed.
            struct curl_slist *more = curl_slist_append(headers, field);
            if (more == nullptr) break;
            headers = more;
        }
        curl_easy_setopt(curl, CURLOPT_URL, data->requestURL);
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect is therefore not followed: its 3xx status is reported as no response.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its time-outs, which would disturb a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        // Refuses a reply whose announced length is over the limit; takeBody catches one that
        // announces none.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)kUPDCMaxReplyBytes);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
        rc = curl_easy_perform(curl);
        // Asked for even after a failed transfer, since a reply that was too long still has a
        // status that decides its error code.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // The string belongs to the handle, so curl_easy_cleanup must wait until it has been
        // compared.
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    }

    const bool tooLong = exchange.tooLong || rc == CURLE_FILESIZE_EXCEEDED;
    // Status comes before size: an oversized page with status 404 counts as no response, one with
    // status 200 as a bad reply.
    if (status == 0 || (rc != CURLE_OK && !tooLong)) {
        Dbg1(
            "[Failed] UPDC_CopyServerReplyAtURL: can not receive response from the server "
            "(%s)\n",
            curl_easy_strerror(rc));
        error = kUPDCErrorNoResponse;
    } else if (status < 200 || status > 299) {
        Dbg1(
            "[Failed] UPDC_CopyServerReplyAtURL: can not receive response from the server "
            "(HTTP status = %d, %s)\n",
            (int)status,
            exchange.statusLine.empty() ? "not specified" : exchange.statusLine.c_str());
        error = kUPDCErrorNoResponse;
    } else if (tooLong || contentType == nullptr || strcasecmp(contentType, "text/xml") != 0) {
        // The type must be exactly text/xml apart from case; "text/xml; charset=utf-8" also ends
        // here.
        error = kUPDCErrorBadReply;
    } else {
        bool usable = false;
        try {
            usable = readReply(data, exchange.body, deadline);
        } catch (...) {
            usable = false;
        }
        if (!usable) error = kUPDCErrorBadReply;
    }
    if (error == kUPDCErrorBadReply)
        Dbg1("[Failed] UPDC_CheckUpdate: the server's reply is not usable\n");

    // libcurl does not copy the header list, so it has to live until the transfer is over.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    data->errorCode = error;
    return error == kUPDCErrorNone;
}

int UPDC_GetErrorCode(const UPDCData *data) { return data == nullptr ? -1 : data->errorCode; }

const char *UPDC_GetRequestURL(UPDCData *data) {
    if (data == nullptr) return nullptr;
    // An address already built is returned as it is, so packages should be added before the first
    // call; a later UPDC_CheckUpdate builds it anew.
    if (data->requestURL[0] == '\0' && !UPDC_MakeRequestURL(data->requestURL, data)) return nullptr;
    return data->requestURL;
}

int UPDC_GetPackageCount(const UPDCData *data) { return data == nullptr ? 0 : data->packageCount; }

// The pointer leads into data, as with the other text getters, and lasts no longer than data does.
const char *UPDC_GetPackageIDAt(const UPDCData *data, int index) {
    if (data == nullptr || index < 0 || index >= data->packageCount || index >= kUPDCMaxPackages)
        return nullptr;
    return data->packages[index].identifier;
}

const char *UPDC_GetPackageVersion(const UPDCData *data, const char *identifier) {
    const UPDCPackage *package = findPackage(data, identifier);
    return package == nullptr ? nullptr : package->version;
}

const char *UPDC_GetPackageLanguage(const UPDCData *data, const char *identifier) {
    const UPDCPackage *package = findPackage(data, identifier);
    return package == nullptr ? nullptr : package->language;
}

const char *UPDC_GetPackageReservedData(const UPDCData *data, const char *identifier) {
    const UPDCPackage *package = findPackage(data, identifier);
    return package == nullptr ? nullptr : package->reserved;
}

// 0 for an unknown package cannot be told from a stored result of 0; UPDC_FindPackageIndexByID
// tells them apart.
int UPDC_GetPackageResultCode(const UPDCData *data, const char *identifier) {
    const UPDCPackage *package = findPackage(data, identifier);
    return package == nullptr ? 0 : package->resultCode;
}

const char *UPDC_GetPackageMessage(const UPDCData *data, const char *identifier, int *type) {
    const UPDCPackage *package = findPackage(data, identifier);
    if (package == nullptr) return nullptr;
    // Not reached for an unknown package, so the caller's variable then keeps its old value.
    if (type != nullptr) *type = package->messageType;
    return package->message;
}

// On success the caller owns the value and releases it with free, not xmlFree: the text is copied
// out of libxml2's memory. On failure the value is null, so there is nothing to release.
bool UPDC_GetElementAttribute(struct _xmlNode *element, const char *name, char **value) {
    if (value == nullptr) return false;
    *value = nullptr;
    if (element == nullptr || name == nullptr || element->type != XML_ELEMENT_NODE) return false;
    if (!xmlHasProp(element, (const xmlChar *)name)) return false;
    xmlChar *text = xmlGetProp(element, (const xmlChar *)name);
    if (text == nullptr) return false;
    *value = strdup((const char *)text);
    xmlFree(text);
    return *value != nullptr;
}

void UPDC_SetTimeout(double seconds) {
    // Written this way round, the test also sends a NaN to the default.
    s.timeoutSeconds = seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}
