/*
 * Converts the SDDL string to a descriptor once and frees it with the object.
 */
#include "service/BlockSecurity.h"

#include <sddl.h>

namespace veltblocks {

BlockSecurity::BlockSecurity()
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kBlockSecurity, SDDL_REVISION_1, &m_descriptor, nullptr))
        m_descriptor = nullptr;
    m_attributes.nLength = sizeof m_attributes;
    // Points to the descriptor without copying it, so the attributes must not outlive this object.
    m_attributes.lpSecurityDescriptor = m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

BlockSecurity::~BlockSecurity()
{
    if (m_descriptor)
        LocalFree(m_descriptor);
}

} // namespace veltblocks
