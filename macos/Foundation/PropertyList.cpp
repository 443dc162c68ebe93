// Property-list bytes and files. Writing and XML reading go through libplist; binary reading is
// our own bounds-checked decoder, because libplist 2.2 trusts the trailer's sizes and offsets
// and mangles dates before the reference date that carry a fraction of a second.

#include "Value.h"
#include "FileManager.h"

#include "Strings.h"

#include <plist/plist.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ns::plist {

namespace {

// Files larger than this are not property lists anyone here writes; refusing them keeps a
// stray huge file from exhausting memory.
constexpr std::size_t maxFileBytes = 256u << 20;

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// ---- binary reading ----------------------------------------------------------------------

class BinaryReader {
public:
    explicit BinaryReader(const Data& bytes) : bytes_(bytes) {}

    std::optional<Value> read()
    {
        constexpr std::size_t headerSize = 8, trailerSize = 32;
        if (bytes_.size() < headerSize + trailerSize + 1)
            return std::nullopt;
        if (std::memcmp(bytes_.data(), "bplist00", headerSize) != 0)
            return std::nullopt;
        const std::size_t t = bytes_.size() - trailerSize;
        offsetSize_ = bytes_[t + 6];
        refSize_ = bytes_[t + 7];
        const std::uint64_t count = be(t + 8, 8);
        const std::uint64_t top = be(t + 16, 8);
        const std::uint64_t tableOffset = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
            return std::nullopt;
        if (count == 0 || top >= count || tableOffset < headerSize || tableOffset >= t)
            return std::nullopt;
        if (count > (t - tableOffset) / offsetSize_)
            return std::nullopt;
        objectsEnd_ = tableOffset;
        offsets_.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t off = be(tableOffset + i * offsetSize_, offsetSize_);
            if (off < headerSize || off >= objectsEnd_)
                return std::nullopt;
            offsets_[i] = off;
        }
        onPath_.assign(count, false);
        return object(top, 0);
    }

private:
    // Bytes [pos, pos+n) must lie inside the object area; callers check with fits() first.
    std::uint64_t be(std::size_t pos, std::size_t n) const
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | bytes_[pos + i];
        return v;
    }
    bool fits(std::uint64_t pos, std::uint64_t n) const { return pos <= objectsEnd_ && n <= objectsEnd_ - pos; }

    // The count in a marker's low nibble, or the integer object that follows when it is 0xF.
    std::optional<std::uint64_t> length(std::uint64_t& pos, std::uint8_t info) const
    {
        if (info != 0xF)
            return info;
        if (!fits(pos, 1))
            return std::nullopt;
        const std::uint8_t marker = bytes_[pos++];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return std::nullopt;
        const std::size_t n = std::size_t{1} << (marker & 0x0F);
        if (!fits(pos, n))
            return std::nullopt;
        const std::uint64_t v = be(pos, n);
        pos += n;
        return v;
    }

    std::optional<std::uint64_t> ref(std::uint64_t pos) const
    {
        const std::uint64_t r = be(pos, refSize_);
        if (r >= offsets_.size())
            return std::nullopt;
        return r;
    }

    std::optional<Value> object(std::uint64_t index, int depth)
    {
        // A reference cycle or a deep chain would recurse without end; shared references
        // (a "billion laughs" tree) would expand without end: both are refused. Every value
        // but the root is reached through a reference slot of at least one byte, so a
        // genuine list never expands to more values than it has bytes.
        if (depth > maxDepth || onPath_[index] || ++materialised_ > bytes_.size())
            return std::nullopt;
        onPath_[index] = true;
        auto v = decode(offsets_[index], depth);
        onPath_[index] = false;
        return v;
    }

    std::optional<Value> decode(std::uint64_t pos, int depth)
    {
        const std::uint8_t marker = bytes_[pos++];
        const std::uint8_t type = marker >> 4, info = marker & 0x0F;
        switch (type) {
        case 0x0:
            if (marker == 0x08)
                return Value(false);
            if (marker == 0x09)
                return Value(true);
            return std::nullopt;  // null and fill bytes have no value of ours
        case 0x1: {
            if (info > 4)
                return std::nullopt;
            const std::size_t n = std::size_t{1} << info;
            if (!fits(pos, n))
                return std::nullopt;
            // 1, 2 and 4 bytes are unsigned, 8 bytes are signed; a 16-byte integer carries an
            // unsigned value above INT64_MAX, whose low 8 bytes we keep.
            const std::uint64_t raw = n == 16 ? be(pos + 8, 8) : be(pos, n);
            return Value(static_cast<long long>(static_cast<std::int64_t>(raw)));
        }
        case 0x2: {
            if (info == 2 && fits(pos, 4)) {
                const auto bits = static_cast<std::uint32_t>(be(pos, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                return Value(static_cast<double>(f));
            }
            if (info == 3 && fits(pos, 8))
                return Value(bitsToDouble(be(pos, 8)));
            return std::nullopt;
        }
        case 0x3:
            if (marker != 0x33 || !fits(pos, 8))
                return std::nullopt;
            return Value(Date{bitsToDouble(be(pos, 8))});
        case 0x4: {
            auto n = length(pos, info);
            if (!n || !fits(pos, *n))
                return std::nullopt;
            return Value(Data(bytes_.begin() + pos, bytes_.begin() + pos + *n));
        }
        case 0x5: case 0x6: {
            auto s = string(pos, type, info);
            if (!s)
                return std::nullopt;
            return Value(std::move(*s));
        }
        case 0x8: {
            // Keyed-archive references read as their XML form, {"CF$UID": n}.
            const std::size_t n = std::size_t{info} + 1;
            if (n > 8 || !fits(pos, n))
                return std::nullopt;
            return Value(Value::Dictionary{{"CF$UID", Value(static_cast<long long>(be(pos, n)))}});
        }
        case 0xA: {
            auto n = length(pos, info);
            if (!n || *n > (objectsEnd_ - pos) / refSize_)
                return std::nullopt;
            Value::Array items;
            items.reserve(*n);
            for (std::uint64_t i = 0; i < *n; ++i) {
                auto r = ref(pos + i * refSize_);
                if (!r)
                    return std::nullopt;
                auto item = object(*r, depth + 1);
                if (!item)
                    return std::nullopt;
                items.push_back(std::move(*item));
            }
            return Value(std::move(items));
        }
        case 0xD: {
            auto n = length(pos, info);
            if (!n || *n > (objectsEnd_ - pos) / refSize_ / 2)
                return std::nullopt;
            Value::Dictionary dict;
            for (std::uint64_t i = 0; i < *n; ++i) {
                auto kr = ref(pos + i * refSize_);
                auto vr = ref(pos + (*n + i) * refSize_);
                if (!kr || !vr)
                    return std::nullopt;
                std::uint64_t kpos = offsets_[*kr];
                const std::uint8_t kmarker = bytes_[kpos++];
                if ((kmarker >> 4) != 0x5 && (kmarker >> 4) != 0x6)
                    return std::nullopt;  // keys are strings
                auto key = string(kpos, kmarker >> 4, kmarker & 0x0F);
                if (!key)
                    return std::nullopt;
                auto item = object(*vr, depth + 1);
                if (!item)
                    return std::nullopt;
                dict.insert_or_assign(std::move(*key), std::move(*item));
            }
            return Value(std::move(dict));
        }
        default:
            return std::nullopt;  // sets and reserved markers
        }
    }

    std::optional<std::string> string(std::uint64_t pos, std::uint8_t type, std::uint8_t info) const
    {
        auto n = length(pos, info);
        if (!n)
            return std::nullopt;
        std::string out;
        if (type == 0x5) {
            if (!fits(pos, *n))
                return std::nullopt;
            // "ASCII" strings: bytes above 0x7F are taken as Latin-1.
            for (std::uint64_t i = 0; i < *n; ++i)
                appendUTF8(out, bytes_[pos + i]);
            return out;
        }
        if (*n > (objectsEnd_ - pos) / 2)
            return std::nullopt;
        std::u16string units(*n, u'\0');
        for (std::uint64_t i = 0; i < *n; ++i)
            units[i] = static_cast<char16_t>(be(pos + 2 * i, 2));
        return utf16ToUTF8(units);
    }

    static double bitsToDouble(std::uint64_t bits)
    {
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    static constexpr int maxDepth = 512;

    const Data& bytes_;
    std::uint8_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objectsEnd_ = 0;
    std::vector<std::uint64_t> offsets_;
    std::vector<bool> onPath_;
    std::size_t materialised_ = 0;
};

// ---- libplist conversion -----------------------------------------------------------------

std::optional<Value> fromNode(plist_t node, int depth)
{
    if (!node || depth > 512)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        // libplist keeps every integer as uint64_t; ours are signed 64-bit.
        std::uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<long long>(static_cast<std::int64_t>(u)));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        std::uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        if (!s)
            return Value(std::string());
        return Value(decodeUTF8Lossy(std::string_view(s, len)));
    }
    case PLIST_DATA: {
        std::uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        const auto* b = reinterpret_cast<const std::uint8_t*>(p);
        return Value(p ? Data(b, b + len) : Data());
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{sec + usec / 1e6});
    }
    case PLIST_UID: {
        std::uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(Value::Dictionary{{"CF$UID", Value(static_cast<long long>(u))}});
    }
    case PLIST_ARRAY: {
        Value::Array items;
        const std::uint32_t n = plist_array_get_size(node);
        items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Value(std::move(items));
    }
    case PLIST_DICT: {
        Value::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return Value(std::move(dict));
        std::optional<Value> result;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            if (!key) {
                result = Value(std::move(dict));
                break;
            }
            std::string k = decodeUTF8Lossy(key);
            std::free(key);
            auto v = fromNode(item, depth + 1);
            if (!v)
                break;
            dict.insert_or_assign(std::move(k), std::move(*v));
        }
        std::free(it);
        return result;
    }
    default:
        return std::nullopt;
    }
}

// Strings go to libplist as C strings, so an embedded NUL or broken UTF-8 has no faithful form.
bool writableString(const std::string& s)
{
    return s.find('\0') == std::string::npos && isValidUTF8(s);
}

plist_t toNode(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::null: return nullptr;
    case Value::Kind::boolean: return plist_new_bool(*v.boolValue() ? 1 : 0);
    case Value::Kind::integer: return plist_new_uint(static_cast<std::uint64_t>(*v.integerValue()));
    case Value::Kind::real: return plist_new_real(*v.realValue());
    case Value::Kind::string:
        return writableString(*v.stringValue()) ? plist_new_string(v.stringValue()->c_str()) : nullptr;
    case Value::Kind::data: {
        auto& d = *v.dataValue();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case Value::Kind::date: {
        const double t = v.dateValue()->secondsSinceReferenceDate;
        if (!std::isfinite(t))
            return nullptr;
        double whole = std::floor(t);
        auto usec = static_cast<long long>(std::llround((t - whole) * 1e6));
        if (usec >= 1000000) {
            whole += 1;
            usec -= 1000000;
        }
        // libplist holds dates as 32-bit seconds: roughly 1933 to 2069.
        if (whole < std::numeric_limits<std::int32_t>::min() || whole > std::numeric_limits<std::int32_t>::max())
            return nullptr;
        return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(usec));
    }
    case Value::Kind::array: {
        PlistPtr array(plist_new_array());
        for (auto& item : *v.arrayValue()) {
            plist_t node = toNode(item);
            if (!node)
                return nullptr;
            plist_array_append_item(array.get(), node);
        }
        return array.release();
    }
    case Value::Kind::dictionary: {
        PlistPtr dict(plist_new_dict());
        for (auto& [key, item] : *v.dictionaryValue()) {
            if (!writableString(key))
                return nullptr;
            plist_t node = toNode(item);
            if (!node)
                return nullptr;
            plist_dict_set_item(dict.get(), key.c_str(), node);
        }
        return dict.release();
    }
    }
    return nullptr;
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The deepest element nesting we hand to libplist. Its parser copes with any depth, but it
// frees the tree recursively, so a few megabytes of nested arrays overflow the stack. Values
// deeper than fromNode's limit are refused anyway; this leaves room for the plist element.
constexpr std::size_t maxXMLNesting = 1024;

// Whether the XML's elements nest no deeper than maxXMLNesting. Comments, CDATA sections,
// processing instructions and declarations hold no elements; quoted attribute values may
// hold ">". An unterminated construct ends the scan: the parser refuses such text anyway.
bool xmlNestingWithinLimit(const Data& bytes, std::size_t from)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto skipPast = [&](std::size_t at, std::string_view end) {
        const std::size_t found = text.find(end, at);
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    std::size_t depth = 0;
    for (std::size_t i = text.find('<', from); i < text.size(); i = text.find('<', i)) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            if (depth > 0)
                --depth;
            i = skipPast(i + 2, ">");
        } else {
            // An opening tag: find its end outside quoted attribute values.
            std::size_t k = i + 1;
            char quote = 0;
            for (; k < text.size(); ++k) {
                const char c = text[k];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (k >= text.size())
                return true;
            if (text[k - 1] != '/' && ++depth > maxXMLNesting)
                return false;
            i = k + 1;
        }
    }
    return true;
}

} // namespace

std::optional<Value> read(const Data& bytes)
{
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "bplist", 6) == 0)
        return BinaryReader(bytes).read();
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // XML: skip a byte-order mark and white space, and insist on markup before handing over.
    std::size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i == bytes.size() || bytes[i] != '<')
        return std::nullopt;
    if (!xmlNestingWithinLimit(bytes, i))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    PlistPtr owner(root);
    return fromNode(root, 0);
}

std::optional<Data> write(const Value& value, Format format)
{
    PlistPtr root(toNode(value));
    if (!root)
        return std::nullopt;
    char* out = nullptr;  // libplist refuses to write into a non-null pointer
    std::uint32_t length = 0;
    if (format == Format::binary)
        plist_to_bin(root.get(), &out, &length);
    else
        plist_to_xml(root.get(), &out, &length);
    if (!out)
        return std::nullopt;
    Data bytes(reinterpret_cast<std::uint8_t*>(out), reinterpret_cast<std::uint8_t*>(out) + length);
    if (format == Format::binary)
        plist_to_bin_free(out);
    else
        plist_to_xml_free(out);
    return bytes;
}

std::optional<Value> readFile(const std::string& path)
{
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxFileBytes)
        return std::nullopt;
    Data bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t r = ::read(f.fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (r == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(r) > maxFileBytes)
            return std::nullopt;
        bytes.insert(bytes.end(), buf, buf + r);
    }
    return read(bytes);
}

bool writeFile(const Value& value, const std::string& path, Format format)
{
    auto bytes = write(value, format);
    if (!bytes)
        return false;
    return FileManager::defaultManager().write(*bytes, URL::fileURL(path), true).ok();
}

} // namespace ns::plist
