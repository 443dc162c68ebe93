#pragma once
// Internal: half-float conversions for the float drawing path, inline so the compositing loop
// pays no call per component. They give the same bits as halfToFloat and floatToHalf of
// ColorMath (round to nearest even, infinities kept, NaN made the one quiet NaN), which stay the
// reference. Where the processor converts halves itself (F16C) the span functions use it,
// chosen once at run time; every other machine gets the portable loop. The one difference:
// the processor quiets a signalling NaN as it reads it, which no written result can show,
// since every NaN is written as the one quiet NaN.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define CORVANE_CG_HAS_F16C_PATH 1
#endif

namespace cg::detail::half {

inline float toFloat(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t(h & 0x8000) << 16;
    std::uint32_t exp = (h >> 10) & 0x1F, mant = h & 0x3FF, bits;
    if (exp == 0) {
        if (mant == 0) {
            bits = sign;
        } else {  // subnormal: normalise
            exp = 127 - 15 + 1;
            while (!(mant & 0x400)) { mant <<= 1; --exp; }
            mant &= 0x3FF;
            bits = sign | (exp << 23) | (mant << 13);
        }
    } else if (exp == 31) {
        bits = sign | 0x7F800000 | (mant << 13);
    } else {
        bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline std::uint16_t fromFloat(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    const std::uint16_t sign = std::uint16_t((x >> 16) & 0x8000);
    const std::uint32_t exp = (x >> 23) & 0xFF, mant = x & 0x7FFFFF;
    if (exp == 0xFF) return std::uint16_t(sign | 0x7C00 | (mant ? 0x200 : 0));
    const int e = int(exp) - 127 + 15;
    if (e >= 31) return std::uint16_t(sign | 0x7C00);
    if (e <= 0) {
        if (e < -10) return sign;
        const std::uint32_t m = mant | 0x800000;
        const int shift = 14 - e;
        std::uint32_t half = m >> shift;
        const std::uint32_t rest = m & ((1u << shift) - 1), mid = 1u << (shift - 1);
        if (rest > mid || (rest == mid && (half & 1))) ++half;
        return std::uint16_t(sign | half);
    }
    std::uint32_t half = (std::uint32_t(e) << 10) | (mant >> 13);
    const std::uint32_t rest = mant & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // may carry into the exponent: correct
    return std::uint16_t(sign | half);
}

#ifdef CORVANE_CG_HAS_F16C_PATH
__attribute__((target("avx,f16c"))) inline void toFloatsF16C(const std::uint16_t* in, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm256_storeu_ps(out + i, _mm256_cvtph_ps(h));
    }
    for (; i < n; ++i) out[i] = toFloat(in[i]);
}

__attribute__((target("avx,f16c"))) inline void fromFloatsF16C(const float* in, std::uint16_t* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(in + i);
        // The instruction keeps a NaN's payload; the reference makes every NaN the same one.
        if (_mm256_movemask_ps(_mm256_cmp_ps(v, v, _CMP_UNORD_Q)) != 0) {
            for (std::size_t k = i; k < i + 8; ++k) out[k] = fromFloat(in[k]);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    }
    for (; i < n; ++i) out[i] = fromFloat(in[i]);
}

// Asked of the processor itself (not every compiler's builtin knows the feature): AVX and F16C,
// and a system that saves the vector registers.
inline bool hasF16C() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const bool osxsave = c & (1u << 27), avx = c & (1u << 28), f16c = c & (1u << 29);
        if (!osxsave || !avx || !f16c) return false;
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (lo & 0x6) == 0x6;
    }();
    return has;
}
#endif

// n halves to floats and back; `portableOnly` skips the processor's instructions (tests compare both).
inline void toFloats(const std::uint16_t* in, float* out, std::size_t n, bool portableOnly = false) {
#ifdef CORVANE_CG_HAS_F16C_PATH
    if (!portableOnly && hasF16C()) return toFloatsF16C(in, out, n);
#endif
    (void)portableOnly;
    for (std::size_t i = 0; i < n; ++i) out[i] = toFloat(in[i]);
}

inline void fromFloats(const float* in, std::uint16_t* out, std::size_t n, bool portableOnly = false) {
#ifdef CORVANE_CG_HAS_F16C_PATH
    if (!portableOnly && hasF16C()) return fromFloatsF16C(in, out, n);
#endif
    (void)portableOnly;
    for (std::size_t i = 0; i < n; ++i) out[i] = fromFloat(in[i]);
}

} // namespace cg::detail::half
