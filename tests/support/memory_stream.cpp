/*
 * Backs a ByteStream with strings in memory; reading and taking share one position in the input,
 * so a byte got by either is gone for both.
 */
#include "tests/support/memory_stream.h"

namespace {

int32_t memory_read(void* context, uint8_t& byte) {
    auto& m = *static_cast<MemoryStream*>(context);
    if (m.at == m.in.size())
        return m.read_fails ? -1 : 0;
    byte = static_cast<uint8_t>(m.in[m.at++]);
    return 1;
}

// Takes only what has arrived: nothing beyond arrived, nothing at the end.
int32_t memory_take(void* context, uint8_t& byte) {
    auto& m = *static_cast<MemoryStream*>(context);
    if (m.at == m.in.size() || m.at >= m.arrived)
        return 0;
    byte = static_cast<uint8_t>(m.in[m.at++]);
    return 1;
}

int32_t memory_write(void* context, const char* bytes, size_t size) {
    auto& m = *static_cast<MemoryStream*>(context);
    if (m.write_fails)
        return -1;
    m.out.append(bytes, size);
    // One entry per write call, not per byte: after 4 bytes read, a write of 10 bytes records a
    // single 4.
    m.read_when_written.push_back(m.at);
    return 0;
}

}  // namespace

ByteStream memory_byte_stream(MemoryStream& memory) { return {&memory, memory_read, memory_write, memory_take}; }
