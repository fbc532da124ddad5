// The process set-up every host test executable shares. The user folder and session bus point away
// from the user's own (tests/support/IsolatedUserData.cpp); the window manager's atoms exist before
// JUCE opens its display; JUCE runs for the whole test run.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "../support/WindowManagerAtoms.h"

#include <memory>

namespace
{
// Created before JUCE opens its display (see the header).
const halvo_test::WindowManagerAtoms windowManagerAtoms;

struct HostEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

const auto* const hostEnvironment = ::testing::AddGlobalTestEnvironment (new HostEnvironment());
} // namespace
