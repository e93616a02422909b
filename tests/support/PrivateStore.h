// Gives every test of a file a settings store of its own, so that what one
// build stores never reaches another test, nor the user's own settings:
// VOLUMEFORGE_PREFERENCES names a file in a fresh folder for each test, and
// child processes inherit it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "tests/support/ScratchDir.h"

namespace vftest {

class PrivateStoreListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        dir_ = std::make_unique<ScratchDir>();
        setenv("VOLUMEFORGE_PREFERENCES", StorePath().c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        unsetenv("VOLUMEFORGE_PREFERENCES");
        dir_.reset();
    }
    std::string StorePath() const { return dir_ ? *dir_ / "preferences.json" : ""; }

private:
    std::unique_ptr<ScratchDir> dir_;
};

// The listener of this test program; made on first use.
inline PrivateStoreListener& PrivateStores() {
    static PrivateStoreListener* listener = [] {
        auto* l = new PrivateStoreListener;
        ::testing::UnitTest::GetInstance()->listeners().Append(l);
        return l;
    }();
    return *listener;
}

// The current test's store.
inline std::string PrivateStorePath() {
    return PrivateStores().StorePath();
}

namespace {
// Every test file that includes this header registers the listener before
// main runs the tests.
[[maybe_unused]] const bool kPrivateStoresRegistered = (PrivateStores(), true);
}  // namespace

}  // namespace vftest
