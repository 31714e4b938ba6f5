#include "reader/StreamingCopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace blockreader {

void CopyFrame(uint8_t* to, const uint8_t* from, size_t bytes)
{
#if defined(__SSE2__)
    if (bytes >= kStreamingCopyFromBytes) {
        // Streaming stores need an aligned destination: the bytes before
        // the first 16-byte boundary go the plain way, as does the tail.
        const size_t head = (16 - (reinterpret_cast<uintptr_t>(to) & 15)) & 15;
        std::memcpy(to, from, head);
        to += head;
        from += head;
        bytes -= head;
        const size_t blocks = bytes / 64;
        for (size_t i = 0; i < blocks; ++i, to += 64, from += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
        }
        // Streaming stores are weakly ordered: they are all done before the
        // sample is handed on.
        _mm_sfence();
        std::memcpy(to, from, bytes % 64);
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

} // namespace blockreader
