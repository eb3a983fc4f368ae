// Update check: a small client of the maker's update service. It describes
// the running system and a list of installed packages (an identifier, a
// version, optionally a language and a reserved value each) in the query of
// one HTTP GET request, reads the XML reply and keeps, per package, the
// service's result code and message. Free functions on one record; nothing
// else in the suite calls them.
//
// Request: <server>/UpdSvr5/TvxUpdSvr6.php?OS=..&OSVer=..&CPU=..&AppArch=..
// &OSArch=.. then, per package in use, "&<id>_Version=<version>",
// "&<id>_Language=<language>" when a language is set and "&<id>_res=<data>"
// when reserved data is set. Every identifier and value is percent-encoded
// (only letters, digits, "-", ".", "_" and "~" stay as they are), so that a
// value holding "&", "=", "+", a space or non-ASCII text cannot change the
// query's shape. The whole address is at most 1022 characters. Header
// fields: "Connection: Keep-Alive", "Accept: text/xml,text/html",
// "User-Agent: Tavix/6.x"; no body; redirections are not followed.
//
// Server: the preference "UpdateServer" of the main program's domain
// ("Tavix"), the user's value first, else the machine's; it must be an http
// or https address of scheme, host and optional port only (a "/" path is
// allowed), else the check fails with error 3. Without the preference the
// built-in address kUPDCDefaultServer is used.
//
// Reply: status 200 to 299 and "Content-Type" equal to "text/xml" (any
// case); the body is read whole up to kUPDCMaxReplyBytes (a longer reply is
// not usable) and read within the time-out (UPDC_SetTimeout), which covers
// the exchange and the reading of the XML alike. It must be UTF-8 XML
// (no document type declaration) whose nodes are the XML declaration and
// then the element "Packages" with sig="tvx" and ver="1.0" (values in any
// case). Each child element of "Packages" named like a package identifier
// (any case) answers for that package:
//   result="n"    -1 gives -1; 2 and 3 give themselves; anything else 0
//   MsgType="n"   1 and 2 give themselves; anything else 0
//   first text    the message, at most 511 bytes of UTF-8 (cut at a
//                 character boundary); empty when there is none
// A package in use without an element gets result 0, message type 2 and the
// message "Ignored by server".
//
// Threads: a record is used by one thread at a time; the check blocks the
// calling thread for at most the time-out.
#pragma once

#include <cstdint>

struct _xmlNode;

// The built-in service address, used when no preference names one.
inline constexpr const char *kUPDCDefaultServer = "https://update.tavix.example";
// The service's path.
inline constexpr const char *kUPDCServicePath = "/UpdSvr5/TvxUpdSvr6.php";
// The largest reply body read, in bytes: a reply answers at most
// kUPDCMaxPackages packages with a message of at most 511 bytes each, so a
// real one stays far below; the bound also bounds the work of reading it.
enum { kUPDCMaxReplyBytes = 64 * 1024 };
// Packages one record holds.
enum { kUPDCMaxPackages = 64 };
// Longest request address in characters (the record's buffer holds one more
// for the terminator, plus one spare).
enum { kUPDCMaxURLChars = 1022 };

// Error codes of a record.
enum {
    kUPDCErrorNone = 0,
    kUPDCErrorNoResponse = 1,  // no usable HTTP response (no server, time-out, bad status)
    kUPDCErrorBadReply = 2,    // the reply is not usable (type, size, encoding, XML)
    kUPDCErrorBadRequest = 3,  // the request could not be built
};

// Result codes and message types of a package.
enum { kUPDCResultUnavailable = -1 };
enum { kUPDCMessageNone = 0 };

// One package. Texts are NUL-terminated UTF-8.
struct UPDCPackage {
    int32_t valid;        // 1 for a record in use
    char identifier[16];  // 1 to 15 bytes; also the element name in the reply
    char version[16];     // 1 to 15 bytes
    char language[16];    // 0 to 15 bytes
    char reserved[64];    // 0 to 63 bytes
    int32_t resultCode;   // from the reply: -1, 0, 2 or 3
    int32_t messageType;  // 0, 1 or 2
    char message[512];    // from the reply
};

// The update record: one allocation, made by UPDC_CreateNewData and freed by
// the caller with free().
struct UPDCData {
    int32_t os;               // always 2
    char osVersion[16];       // the distribution's version, else the kernel's ("6.1.0")
    int32_t cpu;              // 1 x86, 2 PowerPC, 3 ARM, 0 other
    int32_t appArchitecture;  // always 2
    int32_t osArchitecture;   // 2 for a 64-bit system, else 1
    int32_t errorCode;        // kUPDCError*
    char requestURL[1024];    // empty until built
    UPDCPackage packages[kUPDCMaxPackages];
    int32_t packageCount;  // 0 to kUPDCMaxPackages
};

// A new record: no packages, empty address, error 0, the system fields filled
// from uname and /etc/os-release. Null when uname fails or memory is short.
// The caller frees it with free().
UPDCData *UPDC_CreateNewData();

// Fills the system fields from a machine name and kernel release as uname
// gives them and the text of an os-release file (null or empty when there is
// none): OS version = VERSION_ID when it is 1 to 15 characters, else the
// kernel release's leading numbers ("6.1.0", missing ones 0).
void UPDC_DescribeSystem(UPDCData *data, const char *machine, const char *release,
                         const char *osRelease);

// Adds a package. Refuses (false, record unchanged) a null record, an empty
// or too long (16 bytes or more) id or version, a language of 16 bytes or
// more, reserved data of 64 bytes or more, a full list and an id already
// present. Null language or reserved data count as empty.
bool UPDC_AddPackage(UPDCData *data, const char *identifier, const char *version,
                     const char *language, const char *reserved);

// Index of the package in use with exactly this id (case-sensitive), or -1.
int UPDC_FindPackageIndexByID(const UPDCData *data, const char *identifier);

// Builds the request address into url (at least kUPDCMaxURLChars + 1 bytes)
// with the configured server. False, url then empty, when a package in use
// has an empty id or version, the server preference is no plain http(s)
// address, or the address would be longer than kUPDCMaxURLChars.
bool UPDC_MakeRequestURL(char *url, const UPDCData *data);

// Sends the request and reads the reply (see the file comment). True on
// success, with every package's answer stored; false with the error code set
// otherwise (the record keeps what was filled in before).
bool UPDC_CheckUpdate(UPDCData *data);

// The error code; -1 without a record.
int UPDC_GetErrorCode(const UPDCData *data);

// The request address, built first when still empty; null without a record
// or when it cannot be built. Owned by the record.
const char *UPDC_GetRequestURL(UPDCData *data);

// Number of packages; 0 without a record.
int UPDC_GetPackageCount(const UPDCData *data);

// Identifier of package index (0 <= index < count), or null.
const char *UPDC_GetPackageIDAt(const UPDCData *data, int index);

// The stored texts of the package with this id, or null when unknown. Owned
// by the record.
const char *UPDC_GetPackageVersion(const UPDCData *data, const char *identifier);
const char *UPDC_GetPackageLanguage(const UPDCData *data, const char *identifier);
const char *UPDC_GetPackageReservedData(const UPDCData *data, const char *identifier);

// The package's result code; 0 when the package is unknown.
int UPDC_GetPackageResultCode(const UPDCData *data, const char *identifier);

// The package's message (owned by the record) and, through type when not
// null, its message type; null (type untouched) when the package is unknown.
const char *UPDC_GetPackageMessage(const UPDCData *data, const char *identifier, int *type);

// The value of attribute name of an XML element into *value (a new string
// the caller frees with free()). True when the element has the attribute;
// false, *value null, otherwise or for a node that is no element.
bool UPDC_GetElementAttribute(struct _xmlNode *element, const char *name, char **value);

// The time the whole exchange may take, in seconds (default 30; values of
// 0 or less restore it). For all records of the process.
void UPDC_SetTimeout(double seconds);
