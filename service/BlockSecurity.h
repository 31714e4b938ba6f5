// The security descriptor of the service's blocks: full access for the
// system, Local Service and administrators; map read and write for
// interactive users (not delete, not a change of permissions); nothing for
// anyone else, network logons and AppContainers included. Protected, so no
// inherited entry widens it.
#pragma once

#include <windows.h>

namespace veltblocks {

inline constexpr wchar_t kBlockSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;LS)(A;;GA;;;BA)(A;;GRGW;;;IU)";

// Owns the descriptor built from kBlockSecurity; null when the system
// could not build it (the reason is in GetLastError).
class BlockSecurity
{
public:
    BlockSecurity();
    ~BlockSecurity();
    BlockSecurity(const BlockSecurity&) = delete;
    BlockSecurity& operator=(const BlockSecurity&) = delete;

    explicit operator bool() const { return m_descriptor != nullptr; }
    // Attributes that give a new object this descriptor (not inheritable).
    SECURITY_ATTRIBUTES* Attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

} // namespace veltblocks
