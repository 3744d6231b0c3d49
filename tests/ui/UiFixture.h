#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/ui/UiSystem.h"

// A simulated-clock engine with the UI system, a private asset root and a 1280x720 screen.
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the active scene from JSON text; fails the test on a load error.
    void Load(const std::string& json);
    zv::Node* Find(const std::string& path) const;
    template <class T>
    T* Get(const std::string& path) const {
        zv::Node* n = Find(path);
        return n ? n->GetComponent<T>() : nullptr;
    }

    // Press and release at a screen point (one frame each), as a tap would.
    bool Press(glm::vec2 p);
    bool Release(glm::vec2 p);
    bool Tap(glm::vec2 p);
    // Taps the centre of a node's rectangle on screen.
    bool TapNode(const std::string& path);
    zv::Rect2 ScreenRect(const std::string& path);
    // Quads of the draw list made by a node.
    std::vector<zv::UiDrawQuad> QuadsOf(const std::string& path) const;

    std::filesystem::path root_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::UiSystem> ui_;
};

// Records operations called through wired events.
std::vector<std::string>& Calls();
