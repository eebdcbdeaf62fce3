// The line encoder many bytes at a time, written once for any vector width.
// Included by one source file per instruction set (line_encoder_sse2.cpp,
// line_encoder_avx2.cpp), each with its Lanes: everything here has internal
// linkage, so code built for AVX2 never stands in for the SSE2 build.
//
// Lanes provides: kWidth (bytes per vector), kAll (a mask with kWidth bits),
// Reg, Load, Splat, EqualMask (bit i set where byte i of both is equal),
// StoreComplement (kWidth bytes, inverted), And and AllSet (every bit set).
//
// The rules are those of the portable encoder (line_encoder.cpp); what
// differs is how the end of a run or of a literal stretch is found.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

inline size_t Smaller(size_t a, size_t b)
{
    return a < b ? a : b;
}

inline size_t LowestBit64(uint64_t mask)
{
    return static_cast<size_t>(static_cast<unsigned>(__builtin_ctzll(mask)));
}

inline uint32_t HighestBit(uint32_t mask)
{
    return 31u - static_cast<uint32_t>(__builtin_clz(mask));
}

inline void StoreComplement16(unsigned char *out, const unsigned char *in)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(bytes, _mm_set1_epi8(-1)));
}

// Writes exactly k complemented bytes (k >= 1) and reads exactly k: the
// shorter pieces overlap instead of running past either end.
template <class Lanes>
void PutComplemented(unsigned char *out, const unsigned char *in, size_t k)
{
    constexpr size_t kWidth = Lanes::kWidth;
    if (k >= kWidth) {
        size_t i = 0;
        for (; i + kWidth <= k; i += kWidth)
            Lanes::StoreComplement(out + i, in + i);
        if (i < k)
            Lanes::StoreComplement(out + k - kWidth, in + k - kWidth);
    } else if (k >= 16) {
        StoreComplement16(out, in);
        StoreComplement16(out + k - 16, in + k - 16);
    } else if (k >= 8) {
        uint64_t head, last;
        memcpy(&head, in, 8);
        memcpy(&last, in + k - 8, 8);
        head = ~head;
        last = ~last;
        memcpy(out, &head, 8);
        memcpy(out + k - 8, &last, 8);
    } else if (k >= 4) {
        uint32_t head, last;
        memcpy(&head, in, 4);
        memcpy(&last, in + k - 4, 4);
        head = ~head;
        last = ~last;
        memcpy(out, &head, 4);
        memcpy(out + k - 4, &last, 4);
    } else {
        out[0] = static_cast<unsigned char>(~in[0]);
        out[k - 1] = static_cast<unsigned char>(~in[k - 1]);
        out[k / 2] = static_cast<unsigned char>(~in[k / 2]);
    }
}

// The bits of the bytes other than white in the vector at at.
template <class Lanes>
uint32_t InkBits(const unsigned char *at)
{
    return ~Lanes::EqualMask(Lanes::Load(at), Lanes::Splat(0xFF)) & Lanes::kAll;
}

// Length of the line without the white bytes at its right end; 0 for a
// blank line. A line with ink usually has it in its last vector or soon
// after; a blank line or a long white end is passed four vectors at a time.
template <class Lanes>
size_t TrimmedLengthVector(const unsigned char *line, size_t n)
{
    constexpr size_t kWidth = Lanes::kWidth;
    if (n < kWidth)
        return TrimmedLengthPortable(line, n);
    size_t end = n;
    if (const uint32_t ink = InkBits<Lanes>(line + end - kWidth))
        return end - kWidth + HighestBit(ink) + 1;
    end -= kWidth;
    while (end >= 4 * kWidth) {
        const unsigned char *group = line + end - 4 * kWidth;
        const typename Lanes::Reg both = Lanes::And(Lanes::Load(group), Lanes::Load(group + kWidth));
        const typename Lanes::Reg others = Lanes::And(Lanes::Load(group + 2 * kWidth), Lanes::Load(group + 3 * kWidth));
        if (!Lanes::AllSet(Lanes::And(both, others)))
            break;
        end -= 4 * kWidth;
    }
    for (; end >= kWidth; end -= kWidth)
        if (const uint32_t ink = InkBits<Lanes>(line + end - kWidth))
            return end - kWidth + HighestBit(ink) + 1;
    // Fewer than kWidth bytes are left: the line's first vector holds them.
    const uint32_t ink = InkBits<Lanes>(line) & ((1u << end) - 1);
    return ink ? HighestBit(ink) + 1 : 0;
}

// Lines with too little white after them to read past their end (ink up to
// the edge of the buffer; see EncodeWhiteEnded for all others) are worked on
// in segments: for each, a bitmap with bit i set where byte i equals byte
// i + 1, made a vector at a time. An item
// then takes a few bit operations on a window of those bits: the set bits in
// a row from a position give the run there, two set bits in a row mark three
// equal bytes.
constexpr size_t kSegmentBytes = 2048;
// An item reads bits up to 127 + 64 positions ahead of its start.
constexpr size_t kSegmentGuard = 256;
constexpr size_t kWindowBits = 56;
constexpr uint64_t kWindowMask = (1ull << kWindowBits) - 1;

// The equal-byte bits of the count positions from bytes (of which avail
// can be read) into bits. In the segment that holds the trimmed line's last
// byte (last < count), that byte's bit is cleared, so that a run never
// passes the line's end, and so are the 8 bytes after it.
template <class Lanes>
[[gnu::always_inline]] inline void FillEqualBits(const unsigned char *bytes, size_t avail, size_t count, size_t last,
                                                 unsigned char *bits)
{
    constexpr size_t kWidth = Lanes::kWidth;
    // One vector's bits, from the kWidth + 1 bytes at from, to to.
    const auto put = [](unsigned char *to, const unsigned char *from) {
        const uint32_t equal = Lanes::EqualMask(Lanes::Load(from), Lanes::Load(from + 1));
        memcpy(to, &equal, kWidth / 8);
    };
    const size_t direct = Smaller(count, avail > kWidth ? avail - kWidth : 0);  // vectors read inside the line
    // Four vectors a turn: this loop runs over every byte of every line with ink.
    size_t i = 0;
    for (; i + 4 * kWidth <= direct; i += 4 * kWidth) {
        unsigned char *to = bits + i / 8;
        const unsigned char *from = bytes + i;
        put(to, from);
        put(to + kWidth / 8, from + kWidth);
        put(to + 2 * kWidth / 8, from + 2 * kWidth);
        put(to + 3 * kWidth / 8, from + 3 * kWidth);
    }
    for (; i < direct; i += kWidth)
        put(bits + i / 8, bytes + i);
    if (i < count) {  // the line's last bytes: from a copy followed by zeros
        unsigned char tail[2 * kWidth] = {};
        memcpy(tail, bytes + i, avail - i);
        put(bits + i / 8, tail);
    }
    if (last >= count) {
        // Items near the segment's end may look at bits past it (beyond what
        // they use): let those be zeros, not whatever the stack held.
        memset(bits + (i + 7) / 8, 0, 16);
        return;
    }
    bits[last / 8] = static_cast<unsigned char>(bits[last / 8] & ((1u << (last % 8)) - 1));
    memset(bits + last / 8 + 1, 0, 8);
}

// kWindowBits bits from position at; the bits above them are 0, so that a
// run of set bits always ends inside the window's 64.
inline uint64_t Window(const unsigned char *bits, size_t at)
{
    uint64_t word;
    memcpy(&word, bits + at / 8, 8);
    return (word >> (at % 8)) & kWindowMask;
}

// Set bits in a row from position at, counted until one is clear or the
// count reaches atLeast.
inline size_t SetBitsFrom(const unsigned char *bits, size_t at, size_t atLeast)
{
    size_t count = 0;
    for (;;) {
        const size_t ones = LowestBit64(~Window(bits, at + count));
        count += ones;
        if (ones < kWindowBits || count >= atLeast)
            return count;
    }
}

// Length of a literal stretch from position at that met no three equal
// bytes in its first window: up to the next three equal bytes, or cap.
inline size_t LongLiteral(const unsigned char *bits, size_t at, size_t cap)
{
    for (size_t offset = kWindowBits - 1; offset < cap; offset += kWindowBits - 1) {
        const uint64_t equal = Window(bits, at + offset);
        if (const uint64_t triples = equal & (equal >> 1))
            return Smaller(offset + LowestBit64(triples), cap);
    }
    return cap;
}

// Writes a literal stretch of k bytes from in: its control byte, then the
// bytes complemented.
template <class Lanes, bool kWholeVectors>
unsigned char *PutLiteral(unsigned char *o, const unsigned char *in, size_t k)
{
    constexpr size_t kWidth = Lanes::kWidth;
    *o++ = static_cast<unsigned char>(k - 1);
    if (kWholeVectors) {
        Lanes::StoreComplement(o, in);
        for (size_t i = kWidth; i < k; i += kWidth)
            Lanes::StoreComplement(o + i, in + i);
    } else {
        PutComplemented<Lanes>(o, in, k);
    }
    return o + k;
}

// Encodes the items that start in [at, limit) of a segment whose bytes and
// equal-byte bits are given; end is the trimmed line's end, relative to the
// segment. Returns where the next item starts; out moves past the payload.
// kEndRun: the line ends in three or more equal bytes, so a run may reach
// its last byte (which the printer's rule then leaves to a literal).
template <class Lanes, bool kWholeVectors, bool kEndRun>
[[gnu::always_inline]] inline size_t EncodeSegment(const unsigned char *bytes, const unsigned char *bits, size_t at, size_t limit, size_t end,
                     unsigned char *&out)
{
    unsigned char *o = out;
    while (at < limit) {
        // Fetched anew for each literal-and-run pair: cheaper than keeping
        // count of what is left of the last window.
        const uint64_t window = Window(bits, at);
        const uint64_t triples = window & (window >> 1);  // three equal bytes start here
        size_t ones;  // the run's length less one, once known
        if (triples & 1) {
            ones = LowestBit64(~window);
        } else {
            // A literal stretch: it stops before three equal bytes, at 127
            // bytes, or where two bytes of the line are left.
            if (!triples) {
                const size_t k = LongLiteral(bits, at, Smaller(127, end - at - 2));
                o = PutLiteral<Lanes, kWholeVectors>(o, bytes + at, k);
                at += k;
                continue;
            }
            // Three equal bytes met inside the window: a run follows.
            const size_t k = LowestBit64(triples);
            o = PutLiteral<Lanes, kWholeVectors>(o, bytes + at, k);
            at += k;
            ones = LowestBit64(~(window >> k));  // what the window shows of the run
            if (k + ones >= kWindowBits)          // the window may end inside it: look from it
                ones = LowestBit64(~Window(bits, at));
        }
        // A repeat run. It takes the line's last byte only when exactly
        // three bytes remain.
        if (ones >= kWindowBits)  // every bit seen is set: the run may go on
            ones = Smaller(126, kWindowBits + SetBitsFrom(bits, at + kWindowBits, 126 - kWindowBits));
        size_t k = ones + 1;
        if (kEndRun && at + k == end)
            k = end - at == 3 ? 3 : end - at - 1;
        o[0] = static_cast<unsigned char>((257 - k) & 0xFF);
        o[1] = static_cast<unsigned char>(~bytes[at]);
        o += 2;
        at += k;
    }
    out = o;
    return at;
}

// The last one or two bytes of a line: a literal. Returns the bytes written.
inline size_t PutFinalLiteral(const unsigned char *from, size_t remaining, unsigned char *out)
{
    out[0] = static_cast<unsigned char>(remaining - 1);
    out[1] = static_cast<unsigned char>(~from[0]);
    out[remaining] = static_cast<unsigned char>(~from[remaining - 1]);
    return remaining + 1;
}

// Any line of three bytes or more, a segment at a time.
template <class Lanes, bool kEndRun>
size_t EncodeSegments(const unsigned char *line, size_t end, size_t n, unsigned char *out)
{
    constexpr size_t kWidth = Lanes::kWidth;
    unsigned char bits[kSegmentBytes / 8 + 2 * 16];
    unsigned char *const start = out;
    size_t p = 0;
    while (end - p >= 3) {
        const size_t segment = p;
        const unsigned char *bytes = line + segment;
        const size_t avail = n - segment;
        const size_t count = Smaller(end - segment, kSegmentBytes);
        FillEqualBits<Lanes>(bytes, avail, count, end - 1 - segment, bits);
        // Items start while at least three bytes remain (in the last segment).
        const size_t limit = segment + count == end ? end - 2 - segment : count - kSegmentGuard;
        // Literals are copied a whole vector at a time where that reads inside
        // the line and writes inside out: a payload is at most n + n / 127 + 3
        // bytes, so from 64 bytes up the 2 n bytes of out leave room. The
        // last literals of the line are copied exactly.
        size_t wholeLimit = 0;
        if (n >= 64 && end - segment + kWidth <= avail)
            wholeLimit = limit;  // white enough at the end: any literal may be copied whole
        else if (n >= 64 && avail > 127 + kWidth)
            wholeLimit = Smaller(limit, avail - 127 - kWidth);
        size_t at = 0;
        if (wholeLimit)
            at = EncodeSegment<Lanes, true, kEndRun>(bytes, bits, 0, wholeLimit, end - segment, out);
        if (at < limit)
            at = EncodeSegment<Lanes, false, kEndRun>(bytes, bits, at, limit, end - segment, out);
        p = segment + at;
    }
    if (p < end)
        out += PutFinalLiteral(line + p, end - p, out);
    return static_cast<size_t>(out - start);
}

// Lines that end in white (every line of text, and most others) are read
// straight from their bytes, with no bitmap: a window of equal-byte bits is
// made from the 33 bytes at a position when an item needs it. The white
// after the line's end makes the window true there too: its last byte
// differs from the white after it, so no run passes it. Only a literal must
// be kept from the white's three equal bytes: it stops where two bytes of
// the line are left.
constexpr size_t kDirectBits = 32;

// Bit i set where byte at + i equals byte at + i + 1, for i < 32; the bits
// above are 0. Reads 33 bytes from at.
template <class Lanes>
[[gnu::always_inline]] inline uint64_t EqualBitsAt(const unsigned char *at)
{
    uint64_t equal = Lanes::EqualMask(Lanes::Load(at), Lanes::Load(at + 1));
    for (size_t i = Lanes::kWidth; i < kDirectBits; i += Lanes::kWidth)
        equal |= static_cast<uint64_t>(Lanes::EqualMask(Lanes::Load(at + i), Lanes::Load(at + i + 1))) << i;
    return equal;
}

// The run from at, whose first seen equal bits in a row are known (all a
// window showed): the equal bits in a row from there, at most 126.
template <class Lanes>
size_t RunBitsFrom(const unsigned char *line, size_t at, size_t seen)
{
    size_t ones = seen;
    for (;;) {
        const size_t more = LowestBit64(~EqualBitsAt<Lanes>(line + at + ones));
        ones += more;
        if (more < kDirectBits || ones >= 126)
            return Smaller(ones, 126);
    }
}

// A literal stretch from at that met no three equal bytes in its first
// window: up to the next three equal bytes, or cap.
template <class Lanes>
size_t LongLiteralFrom(const unsigned char *line, size_t at, size_t cap)
{
    for (size_t offset = kDirectBits - 1; offset < cap; offset += kDirectBits - 1) {
        const uint64_t equal = EqualBitsAt<Lanes>(line + at + offset);
        if (const uint64_t triples = equal & (equal >> 1))
            return Smaller(offset + LowestBit64(triples), cap);
    }
    return cap;
}

// A line with at least kDirectBits white bytes after its end (and n >= 64:
// literals are copied a whole vector at a time, see EncodeSegments).
template <class Lanes, bool kEndRun>
size_t EncodeWhiteEnded(const unsigned char *line, size_t end, unsigned char *out)
{
    unsigned char *o = out;
    size_t at = 0;
    // Items start while at least three bytes remain.
    const size_t limit = end - 2;
    // A repeat run's count (its byte is written by the caller): it takes the
    // line's last byte only when exactly three bytes remain.
    const auto putRunCount = [&](size_t ones) {
        size_t k = ones + 1;
        if (kEndRun && at + k == end)
            k = end - at == 3 ? 3 : end - at - 1;
        o[0] = static_cast<unsigned char>((257 - k) & 0xFF);
        o += 2;
        at += k;
    };
    while (at < limit) {
        const uint64_t window = EqualBitsAt<Lanes>(line + at);
        const uint64_t triples = window & (window >> 1);  // three equal bytes start here
        if (triples & 1) {
            size_t ones = LowestBit64(~window);
            if (ones >= kDirectBits)  // every bit seen is set: the run may go on
                ones = RunBitsFrom<Lanes>(line, at, ones);
            o[1] = static_cast<unsigned char>(~line[at]);
            putRunCount(ones);
            continue;
        }
        // A literal stretch: it stops before three equal bytes, at 127
        // bytes, or where two bytes of the line are left.
        if (!triples) {
            const size_t k = LongLiteralFrom<Lanes>(line, at, Smaller(127, limit - at));
            o = PutLiteral<Lanes, true>(o, line + at, k);
            at += k;
            continue;
        }
        const size_t k = LowestBit64(triples);
        if (at + k >= limit) {  // three equal bytes of the white after the line
            o = PutLiteral<Lanes, true>(o, line + at, limit - at);
            at = limit;
            break;
        }
        // Three equal bytes met inside the window: a run follows. The
        // literal's store of 32 complemented bytes (k is at most 30) also
        // wrote the two after it: the second, the run's byte, is already
        // where the run's item wants it.
        o = PutLiteral<Lanes, true>(o, line + at, k);
        at += k;
        const size_t ones = LowestBit64(~(window >> k));
        if constexpr (Lanes::kWidth < kDirectBits)
            o[1] = static_cast<unsigned char>(~line[at]);  // narrower vectors may stop short of it
        putRunCount(k + ones < kDirectBits ? ones : RunBitsFrom<Lanes>(line, at, ones));
    }
    if (at < end)
        o += PutFinalLiteral(line + at, end - at, o);
    return static_cast<size_t>(o - out);
}

// Encodes a line whose length without its white end is end (see
// TrimmedLengthVector) into out.
template <class Lanes>
size_t EncodeTrimmedLineVector(const unsigned char *line, size_t end, size_t n, unsigned char *out)
{
    if (end < 3)
        return end ? PutFinalLiteral(line, end, out) : 0;
    // Most lines end in a byte or two of ink: no run reaches their end.
    const bool endRun = line[end - 3] == line[end - 1] && line[end - 2] == line[end - 1];
    if (n >= 64 && end + kDirectBits <= n)
        return endRun ? EncodeWhiteEnded<Lanes, true>(line, end, out) : EncodeWhiteEnded<Lanes, false>(line, end, out);
    return endRun ? EncodeSegments<Lanes, true>(line, end, n, out) : EncodeSegments<Lanes, false>(line, end, n, out);
}

}  // namespace
