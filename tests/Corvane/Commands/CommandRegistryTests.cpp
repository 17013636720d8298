// The command registry: every command of the catalogue, and every menu bar's own, has exactly one owner once
// the application model is built, and the registry's own rules (the first registration stays, a command
// without an owner does nothing, the enabled state follows its condition).

#include "Corvane/App/AppModel.h"
#include "Corvane/Commands/CommandRegistry.h"
#include "TransferCore/EnumText.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(CommandRegistryTest, EveryCommandHasExactlyOneOwnerInTheApplication)
{
    const test::AppHome home;
    const test::TestApplication application;
    const AppModel model;
    const CommandRegistry &registry = model.commands();
    for (const AppCommand command : allCases<AppCommand>()) {
        SCOPED_TRACE(std::string(toString(command)));
        EXPECT_EQ(registry.registrations(command), 1);
        EXPECT_NE(registry.owner(command), nullptr);
    }
    for (const MenuCommand command : allCases<MenuCommand>()) {
        SCOPED_TRACE(std::string(toString(command)));
        EXPECT_EQ(registry.registrations(command), 1);
        EXPECT_NE(registry.owner(command), nullptr);
    }
}

TEST(CommandRegistryTest, TheFirstOwnerStaysAndASecondRegistrationIsCounted)
{
    CommandRegistry registry;
    std::string ran;
    registry.add(AppCommand::copy, "first", [&ran] { ran += "first"; });
    registry.add(
        AppCommand::copy, "second", [&ran] { ran += "second"; }, [] { return false; });
    registry.perform(AppCommand::copy);
    EXPECT_EQ(ran, "first");
    EXPECT_STREQ(registry.owner(AppCommand::copy), "first");
    EXPECT_EQ(registry.registrations(AppCommand::copy), 2);
    EXPECT_TRUE(registry.isEnabled(AppCommand::copy));
}

TEST(CommandRegistryTest, TheEnabledStateFollowsTheConditionAndACommandWithoutOwnerIsDisabled)
{
    CommandRegistry registry;
    bool possible = false;
    int runs = 0;
    registry.add(
        AppCommand::move, "owner", [&runs] { ++runs; }, [&possible] { return possible; });
    EXPECT_FALSE(registry.isEnabled(AppCommand::move));
    possible = true;
    EXPECT_TRUE(registry.isEnabled(AppCommand::move));
    EXPECT_FALSE(registry.isEnabled(AppCommand::copy));
    registry.perform(AppCommand::copy); // nobody's: nothing runs
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(registry.owner(AppCommand::copy), nullptr);
}

} // namespace
} // namespace corvane
