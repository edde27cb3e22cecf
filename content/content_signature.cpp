/*
 * Names the media type of a body from its bytes alone. sniff_content walks two tables that pair a
 * type with a test, and the first test that holds decides. The binary table is tried only when the
 * body does not open like markup; the text table follows if nothing has matched. Tests check the
 * length before they read, so a short body fails to match instead of being read past its end.
 */
#include "content/content_signature.h"

#include <array>
#include <cstring>

namespace quillora {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The length check must stay first, since it guards the memcmp. Matching "ustar" at offset 257,
// for example, needs at least 262 bytes. Bytes after the magic are not looked at, so this is a
// prefix test at the given offset.
bool at(Bytes b, std::size_t offset, std::string_view magic) {
    return b.size() >= offset + magic.size() &&
           std::memcmp(b.data() + offset, magic.data(), magic.size()) == 0;
}

// ISO base media files: a box size, "ftyp", then the major brand.
bool brand(Bytes b, std::initializer_list<std::string_view> brands) {
    // The box size in bytes 0 to 3 varies from file to file and is not compared.
    if (!at(b, 4, "ftyp")) {
        return false;
    }
    // Only the major brand at offset 8 is compared, not the compatible brands that follow later in
    // the box. A name may be shorter than the four-byte brand: "3gp" covers both "3gp4" and
    // "3gp5".
    for (auto name : brands) {
        if (at(b, 8, name)) {
            return true;
        }
    }
    return false;
}

// WebP, AVI and WAVE share the "RIFF" opening, so the form at offset 8 tells them apart. Bytes 4
// to 7 hold a size and are skipped.
bool riff(Bytes b, std::string_view form) {
    return at(b, 0, "RIFF") && at(b, 8, form);
}

// Besides the usual local file header, this accepts the end record that opens an archive without
// entries and the marker of a split archive.
bool zip(Bytes b) {
    return at(b, 0, "PK\x03\x04") || at(b, 0, "PK\x05\x06") || at(b, 0, "PK\x07\x08");
}

// ZIP containers that name their content type in a first stored file "mimetype".
bool zip_mimetype(Bytes b, std::string_view mime) {
    // The fixed part of a local file header is 30 bytes, so the first entry's name starts there.
    // "mimetype" takes 8 bytes, which puts the entry's data at 38, provided that the header has no
    // extra field and the data is stored uncompressed.
    return at(b, 0, "PK\x03\x04") && at(b, 30, "mimetype") && at(b, 38, mime);
}

// Looks at the first entry's name only. An archive that starts with another entry, such as
// "[Content_Types].xml", does not match here and is left to the general ZIP entry further down the
// table.
bool zip_first_entry_in(Bytes b, std::string_view folder) {
    return at(b, 0, "PK\x03\x04") && at(b, 30, folder);
}

// This is the EBML opening, which WebM files have too; the table therefore asks webm() first.
bool matroska(Bytes b) {
    return at(b, 0, "\x1a\x45\xdf\xa3");
}

// Finds the document type by searching for its text near the start instead of parsing the EBML
// elements, whose lengths vary.
bool webm(Bytes b) {
    if (!matroska(b)) {
        return false;
    }
    // The limit keeps a "webm" deep inside a Matroska file from counting, and for bodies under 64
    // bytes it keeps the view within the data.
    const std::size_t limit = b.size() < 64 ? b.size() : 64;
    return std::string_view(reinterpret_cast<const char*>(b.data()), limit).find("webm") !=
           std::string_view::npos;
}

// Accepts a leading ID3 tag or a bare frame header. The AAC entry also begins with 0xff, but its
// second bytes, 0xf1 and 0xf9, differ from the three here.
bool mp3(Bytes b) {
    return at(b, 0, "ID3") || at(b, 0, "\xff\xfb") || at(b, 0, "\xff\xf3") || at(b, 0, "\xff\xf2");
}

// Transport stream packets are 188 bytes long and each starts with 0x47. That byte is also the
// letter "G", so the start of a second packet is required as well, which takes at least 189 bytes.
bool mpeg_ts(Bytes b) {
    return b.size() > 188 && b[0] == 0x47 && b[188] == 0x47;
}

// The openings are kept in upper case because the body's letters are raised before the comparison;
// a lower-case entry here would never match.
bool html(Bytes b) {
    static constexpr std::array<std::string_view, 17> kOpenings = {"<!DOCTYPE HTML",
                                                                   "<HTML",
                                                                   "<HEAD",
                                                                   "<SCRIPT",
                                                                   "<IFRAME",
                                                                   "<H1",
                                                                   "<DIV",
                                                                   "<FONT",
                                                                   "<TABLE",
                                                                   "<A",
                                                                   "<STYLE",
                                                                   "<TITLE",
                                                                   "<B",
                                                                   "<BODY",
                                                                   "<BR",
                                                                   "<P",
                                                                   "<!--"};
    std::size_t i = 0;
    while (i < b.size() &&
           (b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r' || b[i] == ' ')) {
        ++i;
    }
    for (auto opening : kOpenings) {
        // The extra 1 is for the byte after the name, read below. A body too short for this
        // opening may still fit a later one: "<p>" is too short for "<HTML" but matches "<P".
        if (b.size() < i + opening.size() + 1) {
            continue;
        }
        bool same = true;
        for (std::size_t k = 0; k < opening.size() && same; ++k) {
            unsigned char c = b[i + k];
            if (c >= 'a' && c <= 'z') {
                c = static_cast<unsigned char>(c - 'a' + 'A');
            }
            same = c == static_cast<unsigned char>(opening[k]);
        }
        // A space or ">" must end the name, so "<B" matches "<b>" but not "<blockquote>", and "<A"
        // does not match "<article>".
        const std::uint8_t next = b[i + opening.size()];
        if (same && (next == ' ' || next == '>')) {
            return true;
        }
    }
    return false;
}

bool xml(Bytes b) {
    std::size_t i = 0;
    while (i < b.size() &&
           (b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r' || b[i] == ' ')) {
        ++i;
    }
    // Unlike the HTML openings, this is compared in exact case and needs no particular byte after
    // it.
    return at(b, i, "<?xml");
}

// One row of a table. The test is a plain function pointer, which a lambda without captures
// converts to, so the tables can be constexpr.
struct Signature {
    std::string_view mime;
    bool (*matches)(Bytes);
};

// The expression becomes the body of a lambda whose parameter is b, so each entry must use that
// name. Magic containing a zero byte needs a string_view with an explicit length: a plain literal
// ends at its first zero, so "\0asm" would become empty and match every body. A hex escape takes
// in all hex digits after it, which is why "\x7f" and "ELF" are separate literals.
#define SIG(mime, expr)                                       \
    Signature {                                               \
        mime, [](Bytes b) { return static_cast<bool>(expr); } \
    }

// Order matters: specific formats come before the containers they are built on.
constexpr std::array kBinary = {
    // executables and libraries
    SIG("application/wasm", at(b, 0, std::string_view("\0asm", 4))),
    SIG("application/x-executable", at(b, 0,
                                       "\x7f"
                                       "ELF")),
    SIG("application/vnd.microsoft.portable-executable", at(b, 0, "MZ")),
    SIG("application/x-mach-binary", at(b, 0, "\xfe\xed\xfa\xce") || at(b, 0, "\xfe\xed\xfa\xcf") ||
                                         at(b, 0, "\xce\xfa\xed\xfe") ||
                                         at(b, 0, "\xcf\xfa\xed\xfe")),
    SIG("application/vnd.android.dex", at(b, 0, "dex\n")),
    SIG("application/x-shockwave-flash", at(b, 0, "CWS") || at(b, 0, "FWS")),
    SIG("application/vnd.debian.binary-package", at(b, 0, "!<arch>\ndebian")),
    SIG("application/x-unix-archive", at(b, 0, "!<arch>\n")),
    SIG("application/x-rpm", at(b, 0, "\xed\xab\xee\xdb")),
    SIG("application/x-google-chrome-extension", at(b, 0, "Cr24")),
    SIG("application/x-ms-shortcut", at(b, 0, std::string_view("L\0\0\0\x01\x14\x02\0", 8))),
    // images
    SIG("image/png", at(b, 0, "\x89PNG\r\n\x1a\n")),
    SIG("image/jpeg", at(b, 0, "\xff\xd8\xff")),
    SIG("image/gif", at(b, 0, "GIF87a") || at(b, 0, "GIF89a")),
    SIG("image/webp", riff(b, "WEBP")),
    SIG("image/x-canon-cr2", at(b, 0, std::string_view("II*\0\x10\0\0\0CR", 10))),
    SIG("image/tiff",
        at(b, 0, std::string_view("II*\0", 4)) || at(b, 0, std::string_view("MM\0*", 4))),
    SIG("image/bmp", at(b, 0, "BM") && b.size() >= 14),
    SIG("image/vnd.microsoft.icon", at(b, 0, std::string_view("\0\0\x01\0", 4))),
    SIG("image/x-icns", at(b, 0, "icns")),
    SIG("image/vnd.adobe.photoshop", at(b, 0, "8BPS")),
    SIG("image/jxl",
        at(b, 0, "\xff\x0a") || at(b, 0, std::string_view("\0\0\0\x0cJXL \r\n\x87\n", 12))),
    SIG("image/jp2", at(b, 0, std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12))),
    SIG("image/avif", brand(b, {"avif", "avis"})),
    SIG("image/heic", brand(b, {"heic", "heix", "hevc", "hevx"})),
    SIG("image/heif", brand(b, {"mif1", "msf1"})),
    SIG("image/x-xcf", at(b, 0, "gimp xcf")),
    SIG("image/vnd.djvu", at(b, 0, "AT&TFORM")),
    SIG("image/x-exr", at(b, 0, "\x76\x2f\x31\x01")),
    SIG("image/qoi", at(b, 0, "qoif")),
    SIG("image/ktx", at(b, 0, "\xabKTX 11\xbb")),
    SIG("image/vnd.ms-dds", at(b, 0, "DDS ")),
    SIG("image/x-jxr", at(b, 0, "II\xbc")),
    // video
    SIG("video/quicktime", brand(b, {"qt  "}) || at(b, 4, "moov")),
    SIG("video/x-m4v", brand(b, {"M4V ", "M4VH", "M4VP"})),
    SIG("audio/x-m4a", brand(b, {"M4A "})),
    SIG("video/3gpp", brand(b, {"3gp"})),
    SIG("video/mp4", brand(b, {"isom", "iso2", "iso4", "iso5", "iso6", "mp41", "mp42", "avc1",
                               "dash", "MSNV", "NDAS", "F4V ", "mmp4"})),
    SIG("video/webm", webm(b)),
    SIG("video/x-matroska", matroska(b)),
    SIG("video/x-msvideo", riff(b, "AVI ")),
    SIG("video/x-flv", at(b, 0, "FLV\x01")),
    SIG("video/mpeg", at(b, 0, std::string_view("\0\0\x01\xba", 4)) ||
                          at(b, 0, std::string_view("\0\0\x01\xb3", 4))),
    SIG("video/x-ms-asf", at(b, 0, "\x30\x26\xb2\x75\x8e\x66\xcf\x11")),
    SIG("video/mp2t", mpeg_ts(b)),
    // audio
    SIG("audio/midi", at(b, 0, "MThd")),
    SIG("audio/mpeg", mp3(b)),
    SIG("audio/aac", at(b, 0, "\xff\xf1") || at(b, 0, "\xff\xf9")),
    SIG("audio/x-flac", at(b, 0, "fLaC")),
    SIG("audio/opus", at(b, 0, "OggS") && at(b, 28, "OpusHead")),
    SIG("audio/ogg", at(b, 0, "OggS")),
    SIG("audio/x-wav", riff(b, "WAVE")),
    SIG("audio/x-aiff", at(b, 0, "FORM") && at(b, 8, "AIFF")),
    SIG("audio/amr", at(b, 0, "#!AMR")),
    SIG("audio/x-ape", at(b, 0, "MAC ")),
    SIG("audio/x-musepack", at(b, 0, "MPCK")),
    SIG("audio/x-dsf", at(b, 0, "DSD ")),
    SIG("audio/basic", at(b, 0, ".snd")),
    SIG("audio/x-wavpack", at(b, 0, "wvpk")),
    // fonts
    SIG("font/woff", at(b, 0, "wOFF")),
    SIG("font/woff2", at(b, 0, "wOF2")),
    SIG("font/ttf", at(b, 0, std::string_view("\0\x01\0\0\0", 5))),
    SIG("font/otf", at(b, 0, "OTTO")),
    SIG("font/collection", at(b, 0, "ttcf")),
    SIG("application/vnd.ms-fontobject", at(b, 34, "LP") && b.size() > 36),
    // documents
    SIG("application/pdf", at(b, 0, "%PDF")),
    SIG("application/rtf", at(b, 0, "{\\rtf")),
    SIG("application/postscript", at(b, 0, "%!PS")),
    SIG("application/epub+zip", zip_mimetype(b, "application/epub+zip")),
    SIG("application/vnd.oasis.opendocument.text",
        zip_mimetype(b, "application/vnd.oasis.opendocument.text")),
    SIG("application/vnd.oasis.opendocument.spreadsheet",
        zip_mimetype(b, "application/vnd.oasis.opendocument.spreadsheet")),
    SIG("application/vnd.oasis.opendocument.presentation",
        zip_mimetype(b, "application/vnd.oasis.opendocument.presentation")),
    SIG("application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        zip_first_entry_in(b, "word/")),
    SIG("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        zip_first_entry_in(b, "xl/")),
    SIG("application/vnd.openxmlformats-officedocument.presentationml.presentation",
        zip_first_entry_in(b, "ppt/")),
    SIG("application/x-ole-storage", at(b, 0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")),
    SIG("application/vnd.ms-htmlhelp", at(b, 0, "ITSF")),
    SIG("application/x-mobipocket-ebook", at(b, 60, "BOOKMOBI")),
    // archives and other containers
    SIG("application/zip", zip(b)),
    SIG("application/gzip", at(b, 0, "\x1f\x8b")),
    SIG("application/x-bzip2", at(b, 0, "BZh")),
    SIG("application/x-xz", at(b, 0,
                               std::string_view("\xfd"
                                                "7zXZ\0",
                                                6))),
    SIG("application/x-7z-compressed", at(b, 0, "7z\xbc\xaf\x27\x1c")),
    SIG("application/vnd.rar", at(b, 0, "Rar!\x1a\x07")),
    SIG("application/zstd", at(b, 0, "\x28\xb5\x2f\xfd")),
    SIG("application/x-lz4", at(b, 0, "\x04\x22\x4d\x18")),
    SIG("application/x-lzip", at(b, 0, "LZIP")),
    SIG("application/vnd.ms-cab-compressed", at(b, 0, "MSCF")),
    SIG("application/x-compress", at(b, 0, "\x1f\x9d") || at(b, 0, "\x1f\xa0")),
    SIG("application/x-tar", at(b, 257, "ustar")),
    SIG("application/x-iso9660-image", at(b, 0x8001, "CD001")),
    SIG("application/x-sqlite3", at(b, 0, std::string_view("SQLite format 3\0", 16))),
    SIG("application/vnd.apache.parquet", at(b, 0, "PAR1")),
    SIG("application/avro", at(b, 0, "Obj\x01")),
    SIG("application/vnd.apache.arrow.file", at(b, 0, "ARROW1")),
    SIG("application/x-hdf5", at(b, 0, "\x89HDF\r\n\x1a\n")),
    SIG("application/dicom", at(b, 128, "DICM")),
    SIG("application/x-ms-wim", at(b, 0, std::string_view("MSWIM\0\0\0", 8))),
    SIG("application/x-qemu-disk", at(b, 0, "QFI\xfb")),
    SIG("application/x-blender", at(b, 0, "BLENDER")),
    SIG("application/vnd.tcpdump.pcap",
        at(b, 0, "\xd4\xc3\xb2\xa1") || at(b, 0, "\xa1\xb2\xc3\xd4")),
    SIG("application/x-pcapng", at(b, 0, "\x0a\x0d\x0d\x0a")),
    SIG("application/x-nintendo-nes-rom", at(b, 0, "NES\x1a")),
};

// "#!AMR" audio also begins with "#!", but the binary table is asked first and claims it. An XHTML
// page that opens with an XML declaration is reported as text/xml, since html() does not know
// "<?xml".
constexpr std::array kText = {
    SIG("text/html", html(b)),
    SIG("text/xml", xml(b)),
    SIG("text/x-shellscript", at(b, 0, "#!")),
};

#undef SIG

// The first byte that is not whitespace decides. An empty or blank body is not markup, so it goes
// through the binary tests as well.
bool begins_with_markup(Bytes b) {
    for (std::uint8_t c : b) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            continue;
        }
        return c == '<';
    }
    return false;
}

}  // namespace

// The returned view refers to a string literal in the tables, so it stays valid after the body is
// gone.
std::optional<std::string_view> sniff_content(std::span<const std::uint8_t> body) {
    // Signatures found deeper in a file (tar, ISO, DICOM) could otherwise fire on
    // markup that happens to hold their magic text.
    if (!begins_with_markup(body)) {
        // The first match wins, so a new entry must stand before any broader one that also accepts
        // its files: Canon CR2 before TIFF, Debian packages before Unix archives, Opus before Ogg,
        // EPUB before ZIP.
        for (const auto& sig : kBinary) {
            if (sig.matches(body)) {
                return sig.mime;
            }
        }
    }
    // Also reached by bodies that are not markup and matched no binary entry; shell scripts are
    // found this way.
    for (const auto& sig : kText) {
        if (sig.matches(body)) {
            return sig.mime;
        }
    }
    return std::nullopt;
}

// Taken from the table sizes, so it follows added or removed entries by itself. It counts rows,
// not the separate patterns that one row may accept.
std::size_t content_signature_count() {
    return kBinary.size() + kText.size();
}

}  // namespace quillora
