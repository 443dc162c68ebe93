// Binary property lists ("bplist00"), read and written by our own code. The reader checks
// every size and offset against the bytes it has, so a malformed or hostile list is an
// absent result, never a crash or an allocation far beyond the input.

#include "PropertyListFormats.h"

#include "Strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ns::plist::detail {

namespace {

// ---- reading -----------------------------------------------------------------------------

class BinaryReader {
public:
    explicit BinaryReader(const Data& bytes) : bytes_(bytes), budget_(decodedBudget(bytes.size())) {}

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
        if (!spend(cost::slot))
            return std::nullopt;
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
        // (a "billion laughs" tree, one long string or one integer referred to millions of
        // times) would expand far beyond the input: all are refused. Every value but the root
        // is reached through a reference slot of at least one byte, so a genuine list never
        // expands to more values than it has bytes, and the decoded budget bounds the memory
        // they take: each container pays for its values' slots before it makes room for them.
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
            if (!n || !fits(pos, *n) || !spend(cost::data(*n)))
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
            if (!n || *n > (objectsEnd_ - pos) / refSize_ || !spend(cost::array(*n)))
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
                if (!spend(cost::entry))
                    return std::nullopt;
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

    // Strings count against the decoded budget once converted (at most three bytes per input
    // byte), at the heap block they take when too long to live in place.
    std::optional<std::string> string(std::uint64_t pos, std::uint8_t type, std::uint8_t info)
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
            return spend(cost::text(out.size())) ? std::optional(std::move(out)) : std::nullopt;
        }
        if (*n > (objectsEnd_ - pos) / 2)
            return std::nullopt;
        std::u16string units(*n, u'\0');
        for (std::uint64_t i = 0; i < *n; ++i)
            units[i] = static_cast<char16_t>(be(pos + 2 * i, 2));
        out = utf16ToUTF8(units);
        return spend(cost::text(out.size())) ? std::optional(std::move(out)) : std::nullopt;
    }

    static double bitsToDouble(std::uint64_t bits)
    {
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

    bool spend(std::uint64_t cost)
    {
        if (cost > budget_)
            return false;
        budget_ -= static_cast<std::size_t>(cost);
        return true;
    }

    const Data& bytes_;
    std::uint8_t offsetSize_ = 0, refSize_ = 0;
    std::uint64_t objectsEnd_ = 0;
    std::vector<std::uint64_t> offsets_;
    std::vector<bool> onPath_;
    std::size_t materialised_ = 0;
    std::size_t budget_;
};

// ---- writing -----------------------------------------------------------------------------

void appendBE(std::string& out, std::uint64_t v, std::size_t n)
{
    for (std::size_t i = n; i-- > 0;)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// 1, 2, 4 or 8: the fewest of those bytes that hold `v`.
std::size_t bytesFor(std::uint64_t v)
{
    if (v <= 0xFF)
        return 1;
    if (v <= 0xFFFF)
        return 2;
    if (v <= 0xFFFFFFFF)
        return 4;
    return 8;
}

// Non-negative integers take 1, 2 or 4 unsigned bytes when they fit; the rest take 8 signed.
void appendInteger(std::string& out, std::int64_t v)
{
    const std::size_t n = v < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(v));
    out += static_cast<char>(0x10 | (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3));
    appendBE(out, static_cast<std::uint64_t>(v), n);
}

void appendMarker(std::string& out, std::uint8_t type, std::uint64_t length)
{
    if (length < 15) {
        out += static_cast<char>((type << 4) | length);
        return;
    }
    out += static_cast<char>((type << 4) | 0x0F);
    appendInteger(out, static_cast<std::int64_t>(length));
}

std::uint64_t doubleBits(double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return bits;
}

// ASCII text as bytes, anything else as UTF-16 (big-endian); absent for broken UTF-8. A NUL is
// a character like any other here.
std::optional<std::string> encodeString(const std::string& s)
{
    if (!isValidUTF8(s))
        return std::nullopt;
    std::string out;
    const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        appendMarker(out, 0x5, s.size());
        out += s;
        return out;
    }
    const std::u16string units = utf8ToUTF16(s);
    appendMarker(out, 0x6, units.size());
    for (char16_t u : units)
        appendBE(out, u, 2);
    return out;
}

class BinaryWriter {
public:
    // With `shareStrings`, equal strings and data are written once and referred to wherever
    // they occur; with `shareScalars`, so are equal numbers, dates and Booleans.
    BinaryWriter(bool shareStrings, bool shareScalars) : shareStrings_(shareStrings), shareScalars_(shareScalars) {}

    bool add(const Value& root)
    {
        cost_ += cost::slot;
        return flatten(root, 0).has_value();
    }

    // What the reader will count against its budget for this value.
    std::size_t decodedCost() const { return cost_; }

    Data finish() const
    {
        const std::size_t refSize = bytesFor(objects_.size() - 1);
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const auto& o : objects_) {
            offsets.push_back(out.size());
            if (!o.marker) {
                out += o.scalar;
                continue;
            }
            appendMarker(out, o.marker, o.count);
            for (auto r : o.refs)
                appendBE(out, r, refSize);
        }
        const std::uint64_t tableOffset = out.size();
        const std::size_t offsetSize = bytesFor(tableOffset);
        for (auto off : offsets)
            appendBE(out, off, offsetSize);
        out.append(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(refSize);
        appendBE(out, objects_.size(), 8);
        appendBE(out, 0, 8);  // the root is always the first object
        appendBE(out, tableOffset, 8);
        return Data(out.begin(), out.end());
    }

private:
    struct Object {
        std::string scalar;       // a scalar's whole encoding
        std::uint8_t marker = 0;  // 0xA (array) or 0xD (dictionary) for containers
        std::uint64_t count = 0;
        std::vector<std::uint64_t> refs;  // items; or keys, then values
    };

    std::uint64_t scalar(std::string bytes, bool share)
    {
        if (share) {
            auto [it, inserted] = shared_.try_emplace(bytes, objects_.size());
            if (!inserted)
                return it->second;
        }
        objects_.push_back(Object{std::move(bytes), 0, 0, {}});
        return objects_.size() - 1;
    }

    std::optional<std::uint64_t> string(const std::string& s)
    {
        auto bytes = encodeString(s);
        if (!bytes)
            return std::nullopt;
        cost_ += cost::text(s.size());
        return scalar(std::move(*bytes), shareStrings_);
    }

    std::optional<std::uint64_t> flatten(const Value& v, int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        std::string bytes;
        switch (v.kind()) {
        case Value::Kind::null:
            return std::nullopt;
        case Value::Kind::boolean:
            return scalar(std::string(1, *v.boolValue() ? '\x09' : '\x08'), shareScalars_);
        case Value::Kind::integer:
            appendInteger(bytes, *v.integerValue());
            return scalar(std::move(bytes), shareScalars_);
        case Value::Kind::real:
            bytes += '\x23';
            appendBE(bytes, doubleBits(*v.realValue()), 8);
            return scalar(std::move(bytes), shareScalars_);
        case Value::Kind::date:
            bytes += '\x33';
            appendBE(bytes, doubleBits(v.dateValue()->secondsSinceReferenceDate), 8);
            return scalar(std::move(bytes), shareScalars_);
        case Value::Kind::string:
            return string(*v.stringValue());
        case Value::Kind::data: {
            const Data& d = *v.dataValue();
            appendMarker(bytes, 0x4, d.size());
            bytes.append(d.begin(), d.end());
            cost_ += cost::data(d.size());
            return scalar(std::move(bytes), shareStrings_);
        }
        case Value::Kind::array: {
            const std::size_t index = objects_.size();
            cost_ += cost::array(v.arrayValue()->size());
            objects_.push_back(Object{{}, 0xA, v.arrayValue()->size(), {}});
            std::vector<std::uint64_t> refs;
            refs.reserve(v.arrayValue()->size());
            for (const auto& item : *v.arrayValue()) {
                auto r = flatten(item, depth + 1);
                if (!r)
                    return std::nullopt;
                refs.push_back(*r);
            }
            objects_[index].refs = std::move(refs);
            return index;
        }
        case Value::Kind::dictionary: {
            const auto& dict = *v.dictionaryValue();
            const std::size_t index = objects_.size();
            objects_.push_back(Object{{}, 0xD, dict.size(), {}});
            std::vector<std::uint64_t> refs;
            refs.reserve(2 * dict.size());
            for (const auto& entry : dict) {
                cost_ += cost::entry;
                auto r = string(entry.first);
                if (!r)
                    return std::nullopt;
                refs.push_back(*r);
            }
            for (const auto& entry : dict) {
                auto r = flatten(entry.second, depth + 1);
                if (!r)
                    return std::nullopt;
                refs.push_back(*r);
            }
            objects_[index].refs = std::move(refs);
            return index;
        }
        }
        return std::nullopt;
    }

    const bool shareStrings_, shareScalars_;
    std::vector<Object> objects_;
    std::unordered_map<std::string, std::uint64_t> shared_;
    std::size_t cost_ = 0;
};

} // namespace

std::optional<Value> readBinary(const Data& bytes) { return BinaryReader(bytes).read(); }

std::optional<Data> writeBinary(const Value& value)
{
    // Sharing keeps lists small, but a list whose shared values would decode beyond what the
    // reader allows for its size is written with its strings in full, and failing that with
    // every value in full, which always fits.
    for (const auto& [strings, scalars] : {std::pair{true, true}, std::pair{false, true}, std::pair{false, false}}) {
        BinaryWriter writer(strings, scalars);
        if (!writer.add(value))
            return std::nullopt;
        Data bytes = writer.finish();
        if (writer.decodedCost() <= decodedBudget(bytes.size()))
            return bytes;
    }
    return std::nullopt;
}

} // namespace ns::plist::detail
