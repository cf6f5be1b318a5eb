/*
 * Loads the module and checks the node name it reports.
 */
#include "support/module_fixture.h"

using HostSmoke = ModuleFixture;

TEST_F(HostSmoke, LoadsTheModuleByName) {
    LoadModule();
    EXPECT_STREQ(Base()->libNode.lib_Node.ln_Name, "tessel");
}
