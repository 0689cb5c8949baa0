/*
 * Points VELMOR_REGISTRY_ROOT and XDG_STATE_HOME at the machine and state subfolders of this
 * registry's own temporary folder.
 */
#include "tests/launcher/TestRegistry.h"

namespace testsupport {

CTestRegistry::CTestRegistry()
    : m_machine("VELMOR_REGISTRY_ROOT", m_folder / "machine"), m_state("XDG_STATE_HOME", m_folder / "state") {}

}  // namespace testsupport
